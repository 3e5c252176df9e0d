/*
 * Builds the error records with their fixed code words and exit codes, and turns a record into its
 * JSON form.
 */
#include "base/error.h"

namespace vellamora {

CliError new_cli_error(std::int32_t exit_code, const char* code, std::string_view message) {
  // Copies the message but keeps only the pointer to code, which must outlive the record.
  return CliError{std::string(message), code, exit_code};
}

CliError app_unavailable_error(std::string_view message) {
  return new_cli_error(4, "appUnavailable", message);
}

CliError usage_error(std::string_view message) { return new_cli_error(2, "usage", message); }

Json cli_error_json(const CliError& error) {
  Json document = Json::object();
  document["status"] = "error";
  document["code"] = error.code;
  document["message"] = error.message;
  return document;
}

}  // namespace vellamora
