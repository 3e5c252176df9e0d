// The one shape of every tools/call answer: a ToolResult, for a tool that worked and for one
// that failed alike (a tool's failure is never a JSON-RPC error).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "mcp/server_state.h"

namespace vellamora {

// {"content":[{"type":"text","text":<value indented>}],"structuredContent":<value>,"isError":..}.
// Clients accept only an object as structuredContent, so any other value is in the text alone.
Json make_tool_result(Json value, bool is_error);

// Logs "tool failed (<code>): <message>" to the app and gives the result of the error document.
Json tool_error_result(McpServer& server, const CliError& error);

// Answers the call in its era: the value with isError false, or the error as tool_error_result
// does.
void finish_tool_call(McpServer& server, const Json& id, McpEra era, Result<Json> outcome);

// The argument as trimmed, non-blank text, else the usage error "Give <name>.".
Result<std::string> required_string_argument(const Json& arguments, std::string_view name);
// The argument as trimmed text when it is a string that is not blank; anything else (absent,
// null, another kind, blank, arguments that are no object) counts as not given.
std::optional<std::string> optional_string_argument(const Json& arguments, std::string_view name);

// A JSON boolean; absent or null is not given, and any other value fails with the usage error
// "<name> must be true or false.".
Result<std::optional<bool>> boolean_argument(const Json& arguments, std::string_view name);
// The whole number >= 0 that a JSON number stands for, as a client that checks arguments against
// a schema's "integer" sees it: digits only up to 2^64 - 1, or a float without fraction (2.0,
// 1e1, -0, a longer decimal rounded to one) within 2^53 - 1, where a float holds every whole
// number exactly. None for anything else.
std::optional<std::uint64_t> non_negative_whole_number(const Json& value);

// A non_negative_whole_number; absent or null is not given, and any other value fails with
// "<name> must be a non-negative integer.".
Result<std::optional<std::uint64_t>> unsigned_integer_argument(const Json& arguments, std::string_view name);

// What a tool task that threw answers: "Internal error: " and what was thrown.
CliError internal_tool_error(std::string_view what);

}  // namespace vellamora
