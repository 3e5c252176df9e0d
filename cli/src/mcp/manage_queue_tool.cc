/*
 * Passes one queue action from the tool's arguments to the app; an action that cannot be read is
 * answered without contact.
 */
#include "mcp/system_tool_arguments.h"
#include "mcp/tools.h"
#include "system/requests.h"

namespace vellamora {

asio::awaitable<Result<Json>> run_manage_queue_tool(ToolCall call) {
  Result<std::string> action = queue_action_argument(call.arguments);
  if (!action) co_return std::move(action).error();
  co_return co_await request_queue_action(std::move(action).value(), call.server->clock, call.access.get());
}

}  // namespace vellamora
