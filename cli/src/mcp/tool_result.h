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

// Answers the call: the value with isError false, or the error as tool_error_result does.
void finish_tool_call(McpServer& server, const Json& id, Result<Json> outcome);

// The argument as trimmed, non-blank text, else the usage error "Give <name>.".
Result<std::string> required_string_argument(const Json& arguments, std::string_view name);
// The argument as trimmed text when it is a string that is not blank; anything else (absent,
// null, another kind, blank, arguments that are no object) counts as not given.
std::optional<std::string> optional_string_argument(const Json& arguments, std::string_view name);

// A JSON boolean; absent or null is not given, and any other value fails with the usage error
// "<name> must be true or false.".
Result<std::optional<bool>> boolean_argument(const Json& arguments, std::string_view name);
// A number written with digits only (no sign, fraction or exponent) within 64 bits; absent or
// null is not given, and any other value fails with "<name> must be a non-negative integer.".
Result<std::optional<std::uint64_t>> unsigned_integer_argument(const Json& arguments, std::string_view name);

// What a tool task that threw answers: "Internal error: " and what was thrown.
CliError internal_tool_error(std::string_view what);

}  // namespace vellamora
