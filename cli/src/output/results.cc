#include "output/results.h"

#include <exception>
#include <string>

#include "platform/console.h"

namespace vellamora {

std::int32_t report_cli_error(const CliError& error, bool json) {
  if (json) {
    platform::write_stdout(json_compact(cli_error_json(error)) + "\n");
  } else {
    platform::write_stderr("vellamora: " + error.message + "\n");
  }
  return error.exit_code;
}

bool write_json_result(const Json& value) {
  std::string text;
  try {
    text = json_pretty(value);
  } catch (const std::exception&) {
  }
  return platform::write_stdout(text + "\n");
}

}  // namespace vellamora
