/*
 * Hands a call's clock and access to request_clear_cache and returns its result unchanged.
 */
#include "mcp/tools.h"
#include "system/requests.h"

namespace vellamora {

asio::awaitable<Result<Json>> run_clear_cache_tool(ToolCall call) {
  co_return co_await request_clear_cache(call.server->clock, call.access.get());
}

}  // namespace vellamora
