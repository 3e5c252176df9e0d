/*
 * Maps the app's JSON error replies to CliError values with a stable code and exit code. Replies
 * that list contract faults are turned into one joined message; the rest go through the general
 * form, which looks the code up in a fixed table. Fields that are absent or not text fall back to
 * defaults, so a malformed reply still produces an error.
 */
#include "client/app_errors.h"

#include <utility>

#include "base/text.h"

namespace vellamora {
namespace {

constexpr const char* kDefaultMessage = "Vellamora could not do this.";

const std::string* code_text(const Json& reply) { return json_string_at(reply, "code"); }

}  // namespace

bool is_error_reply(const Json& reply) {
  const std::string* type = json_string_at(reply, "type");
  return type && *type == "error";
}

CliError app_error_from_reply(const Json& reply) {
  return app_error_from_fields(json_string_at(reply, "message"), code_text(reply));
}

CliError app_error_from_fields(const std::string* message, const std::string* code) {
  // Only a null message gets the default; an empty one is kept as it is.
  std::string text = message ? *message : std::string(kDefaultMessage);
  if (code) {
    for (const AppErrorCode& known : APP_ERROR_CODES) {
      // Passes the table's own word, which has static storage and so outlives the reply.
      if (*code == known.word) return new_cli_error(known.exit_code, known.word, text);
    }
  }
  return app_unavailable_error(text);
}

std::vector<std::string> contract_error_lines(const Json::array_t& items) {
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const Json& item : items) {
    const std::string* path = json_string_at(item, "path");
    const std::string* message = json_string_at(item, "message");
    // An entry with neither field, even one that is not an object, still yields "/: Invalid
    // field", so the number of lines equals the number of faults.
    lines.push_back((path ? *path : std::string("/")) + ": " + (message ? *message : std::string("Invalid field")));
  }
  return lines;
}

std::optional<std::string> contract_faults_message(const Json& reply) {
  const Json* errors = json_find(reply, "errors");
  if (!errors || !errors->is_array() || errors->empty()) return std::nullopt;
  return join_texts(contract_error_lines(errors->get_ref<const Json::array_t&>()), "; ");
}

CliError preset_error_from_reply(const Json& reply) {
  std::optional<std::string> text = contract_faults_message(reply);
  if (!text) return app_error_from_reply(reply);
  // Stays in force unless the reply's code is on the preset list: "notReady" with faults listed
  // becomes "invalidContract" with exit code 2.
  const char* code = "invalidContract";
  if (const std::string* given = code_text(reply)) {
    for (const char* known : PRESET_ERROR_CODES) {
      if (*given == known) code = known;
    }
  }
  return new_cli_error(2, code, *text);
}

// Takes its own copy, so removing the key leaves the caller's object alone unless it was moved in.
Json strip_reply_type(Json reply) {
  json_remove_key(reply, "type");
  return reply;
}

}  // namespace vellamora
