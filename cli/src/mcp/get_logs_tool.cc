#include "mcp/system_tool_arguments.h"
#include "mcp/tools.h"
#include "system/requests.h"

namespace vellamora {

// A tail of 0 asks for the log file's path alone.
asio::awaitable<Result<Json>> run_get_logs_tool(ToolCall call) {
  Result<std::optional<std::uint64_t>> tail = optional_integer_argument(call.arguments, "tail", 0);
  if (!tail) co_return std::move(tail).error();
  co_return co_await request_app_once(logs_request(*tail), call.server->clock, call.access.get());
}

}  // namespace vellamora
