// A tool call's share of the app: each of its connections takes a turn from the call's pool
// (compress calls have one of their own, so long jobs never hold up the other tools), and its
// long reply lines are charged to the server's one budget for them.
#pragma once

#include <memory>

#include "client/app_access.h"
#include "mcp/turn_pool.h"

namespace vellamora {

struct CallGate;

class McpCallAccess final : public AppAccess {
 public:
  McpCallAccess(TurnPool& pool, ByteBudget& lines, std::shared_ptr<const CallGate> gate)
      : pool_(pool), lines_(lines), gate_(std::move(gate)) {}
  ~McpCallAccess() override { pool_.let_go(waiter_); }
  McpCallAccess(const McpCallAccess&) = delete;
  McpCallAccess& operator=(const McpCallAccess&) = delete;

  asio::awaitable<bool> take_turn() override;
  void give_back_turn() override { pool_.give_back(); }
  ByteBudget& line_budget() override { return lines_; }
  // The call was cancelled: a wait for a turn ends at once.
  void stop_waiting() { pool_.let_go(waiter_); }

 private:
  TurnPool& pool_;
  ByteBudget& lines_;
  std::shared_ptr<const CallGate> gate_;
  TurnPool::Waiter waiter_;
};

}  // namespace vellamora
