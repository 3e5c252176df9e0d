// One line from the app read as one JSON value, and the two errors a line can give.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// The app closed the connection, a read or write failed, or a line was not valid UTF-8.
CliError lost_connection_error();
// A line that is not exactly one JSON value.
CliError invalid_message_error();

// One line, without its line feed (and a carriage return right before it), as one JSON
// value of any kind, or the error of a line that is not one.
Result<Json> decode_app_line(std::string_view line);

}  // namespace vellamora
