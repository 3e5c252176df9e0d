#include <utility>

#include "client/connect.h"
#include "client/session.h"
#include "mcp/tools.h"

namespace vellamora {

// The app's answer is passed on whole, its "type" included.
asio::awaitable<Result<Json>> run_get_capabilities_tool(ToolCall call) {
  Result<AppSession> session = co_await connect_app(nullptr, call.server->clock);
  if (!session) co_return std::move(session).error();
  Json request = Json::object();
  request["type"] = "getCapabilities";
  co_return co_await app_request(*session, std::move(request));
}

}  // namespace vellamora
