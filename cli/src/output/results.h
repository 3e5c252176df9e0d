// How command results and failures reach the console: the error record in its two printed
// forms, and a result as one indented JSON document.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// Prints the error (compact JSON on stdout with `json`, else "vellamora: " + message on
// stderr) and returns its exit code.
std::int32_t report_cli_error(const CliError& error, bool json);

// The value indented two spaces per level and a newline on standard output; a value that
// cannot be formatted is written as a lone newline. False when standard output refused it.
bool write_json_result(const Json& value);

}  // namespace vellamora
