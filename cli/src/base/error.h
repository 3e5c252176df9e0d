// The one error record of the command line, and the result type that carries it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vellamora {

struct CliError {
  std::string message;
  // Always one of the fixed code words; never built at run time or taken from a peer.
  const char* code = "usage";
  std::int32_t exit_code = 2;

  std::string_view code_word() const { return code; }
};

CliError app_unavailable_error(std::string_view message);
CliError usage_error(std::string_view message);
CliError new_cli_error(std::int32_t exit_code, const char* code, std::string_view message);

// {"status":"error","code":...,"message":...}
Json cli_error_json(const CliError& error);

// For operations that yield nothing or an error.
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace vellamora
