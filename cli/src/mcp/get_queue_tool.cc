#include "mcp/tools.h"
#include "system/requests.h"

namespace vellamora {

// Whatever arguments came are not read.
asio::awaitable<Result<Json>> run_get_queue_tool(ToolCall call) {
  co_return co_await request_app_once(queue_request(), call.server->clock, call.access.get());
}

}  // namespace vellamora
