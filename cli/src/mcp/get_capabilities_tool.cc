#include "mcp/tools.h"
#include "system/requests.h"

namespace vellamora {

// The app's answer is passed on whole, its "type" included.
asio::awaitable<Result<Json>> run_get_capabilities_tool(ToolCall call) {
  co_return co_await request_app_once(capabilities_request(), call.server->clock, call.access.get());
}

}  // namespace vellamora
