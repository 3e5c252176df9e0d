// How command results and failures reach the console: the error record in its two printed
// forms, and a result as one indented JSON document.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "output/report.h"

namespace vellamora {

// Prints the error (compact JSON on stdout with `json`, else "vellamora: " + message on
// stderr) and returns its exit code.
std::int32_t report_cli_error(const CliError& error, bool json);

// The value indented two spaces per level and a newline on standard output; a value that
// cannot be formatted is written as a lone newline. False when standard output refused it.
bool write_json_result(const Json& value);

// The report exactly as write_json_result(report_json(report)) writes it, but made and handed
// to `write` a piece at a time (each ending at a line end), so a large job needs neither the
// whole tree nor the whole text at once. False as soon as `write` refuses a piece.
bool write_report_text(const Report& report, const std::function<bool(std::string_view)>& write);
// write_report_text on standard output.
bool write_report_result(const Report& report);

}  // namespace vellamora
