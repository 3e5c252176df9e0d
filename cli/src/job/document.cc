#include "job/document.h"

#include <optional>
#include <utility>

#include "base/paths.h"
#include "base/utf8.h"
#include "platform/console.h"
#include "platform/files.h"

namespace vellamora {

Result<Json> read_json_document(const std::string& source) {
  std::string text;
  if (source == "-") {
    std::string error;
    std::optional<std::string> input = platform::read_all_stdin(&error);
    if (!input) return usage_error("Could not read JSON from stdin: " + error);
    if (!is_valid_utf8(*input)) return usage_error("Could not read JSON from stdin: stream did not contain valid UTF-8");
    text = std::move(*input);
  } else {
    auto content = platform::read_file(source);
    if (!content) {
      return new_cli_error(2, "missingInput", "Could not read " + display_text(source) + ": " + content.error().text);
    }
    if (!is_valid_utf8(*content)) {
      return new_cli_error(2, "missingInput",
                           "Could not read " + display_text(source) + ": stream did not contain valid UTF-8");
    }
    text = std::move(content).value();
  }
  JsonParseOutcome parsed = parse_json(text);
  if (!parsed.ok()) return new_cli_error(2, "invalidJson", "Invalid JSON in " + display_text(source) + ": " + parsed.error);
  return std::move(*parsed.value);
}

}  // namespace vellamora
