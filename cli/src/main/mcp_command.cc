#include "main/mcp_command.h"

#include "base/mcp_mode.h"
#include "mcp/server.h"

namespace vellamora {

asio::awaitable<int> run_mcp_command() {
  // Before any task exists, so every greeting of the app names the client "mcp".
  mcp_mode.store(true);
  co_await run_mcp_server();
  co_return 0;
}

}  // namespace vellamora
