#include "client/app_line.h"

#include <optional>
#include <utility>

#include "base/json_reader.h"
#include "base/utf8.h"

namespace vellamora {

CliError lost_connection_error() {
  return app_unavailable_error("The connection to Vellamora was lost (the app may have quit).");
}

CliError invalid_message_error() { return app_unavailable_error("Vellamora sent an invalid message."); }

Result<Json> decode_app_line(std::string_view line) {
  if (std::optional<Json> value = read_json_text(line)) return std::move(*value);
  // A line that reads is valid UTF-8 throughout; only a failed one needs the check.
  if (!is_valid_utf8(line)) return lost_connection_error();
  return invalid_message_error();
}

}  // namespace vellamora
