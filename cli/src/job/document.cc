/*
 * Reads one JSON document from a file or standard input, checks that it is UTF-8 and parses it
 * within the depth and value limits, turning each failure into an error that names the source.
 */
#include "job/document.h"

#include <optional>
#include <utility>

#include "base/paths.h"
#include "base/utf8.h"
#include "platform/console.h"
#include "platform/files.h"

namespace vellamora {

namespace {

// The limit is shown in whole MiB, rounded down: 1572864 bytes reads as 1 MiB.
std::string reason(const platform::FileError& error, std::size_t max_bytes) {
  if (error.kind == platform::FileErrorKind::TooLarge) {
    return "the document is larger than " + std::to_string(max_bytes / (1024 * 1024)) + " MiB";
  }
  return error.text;
}

}  // namespace

Result<Json> read_json_document(const std::string& source, std::size_t max_bytes, std::size_t max_values) {
  std::string text;
  // Only the exact "-" means standard input; a file of that name can be given as "./-".
  if (source == "-") {
    auto input = platform::read_all_stdin(max_bytes);
    if (!input) return usage_error("Could not read JSON from stdin: " + reason(input.error(), max_bytes));
    if (!is_valid_utf8(*input)) return usage_error("Could not read JSON from stdin: stream did not contain valid UTF-8");
    text = std::move(input).value();
  } else {
    auto content = platform::read_file(source, max_bytes);
    if (!content) {
      return new_cli_error(2, "missingInput",
                           "Could not read " + display_text(source) + ": " + reason(content.error(), max_bytes));
    }
    // Checked before parsing, so bad bytes are reported as a failed read and not as invalid JSON.
    if (!is_valid_utf8(*content)) {
      return new_cli_error(2, "missingInput",
                           "Could not read " + display_text(source) + ": stream did not contain valid UTF-8");
    }
    text = std::move(content).value();
  }
  JsonParseOutcome parsed = parse_json(text, kJsonMaxDepth, WideIntegers::Refused, max_values);
  if (!parsed.ok()) return new_cli_error(2, "invalidJson", "Invalid JSON in " + display_text(source) + ": " + parsed.error);
  return std::move(*parsed.value);
}

}  // namespace vellamora
