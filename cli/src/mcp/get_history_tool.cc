/*
 * Turns one tool call into one history request to the app; a limit that cannot be read is answered
 * before any contact.
 */
#include "mcp/system_tool_arguments.h"
#include "mcp/tools.h"
#include "system/requests.h"

namespace vellamora {

asio::awaitable<Result<Json>> run_get_history_tool(ToolCall call) {
  Result<std::optional<std::uint64_t>> limit = optional_integer_argument(call.arguments, "limit", 1);
  if (!limit) co_return std::move(limit).error();
  co_return co_await request_app_once(history_request(*limit), call.server->clock, call.access.get());
}

}  // namespace vellamora
