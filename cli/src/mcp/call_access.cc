#include "mcp/call_access.h"

#include "mcp/server_state.h"

namespace vellamora {

asio::awaitable<bool> McpCallAccess::take_turn() {
  bool granted = false;
  if (!gate_ || !gate_->cancelled) granted = co_await pool_.take(waiter_);
  if (granted && gate_ && gate_->cancelled) {
    // Granted just as the cancel came: the turn goes on to the next connection.
    pool_.give_back();
    granted = false;
  }
  co_return granted;
}

}  // namespace vellamora
