// Turns at the app for the MCP server's connections: without a bound, a flood of calls against
// a slow or silent app holds a connection and its buffers each. A connection waits for a turn
// in arrival order, and one whose call is cancelled leaves the queue at once, through its own
// place in it.
#pragma once

#include <cstddef>
#include <list>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

namespace vellamora {

class TurnPool {
 public:
  explicit TurnPool(std::size_t turns) : turns_(turns) {}
  TurnPool(const TurnPool&) = delete;
  TurnPool& operator=(const TurnPool&) = delete;

  // One connection's place: owned by its caller, which lets it go before it is destroyed.
  struct Waiter {
    std::optional<asio::steady_timer> timer;
    std::list<Waiter*>::iterator place;
    bool queued = false;
    bool granted = false;
  };

  // A turn at once when one is free and nobody waits, else the end of the queue and a wait for
  // the turn. False when the waiter was let go meanwhile, or its wait was cancelled: it then
  // holds no turn.
  asio::awaitable<bool> take(Waiter& waiter);
  // Gives back a turn taken; the first waiter gets it.
  void give_back();
  // Out of the queue at once, its take() answering false; nothing for a waiter not queued.
  void let_go(Waiter& waiter);

  std::size_t held() const { return held_; }
  std::size_t waiting() const { return queue_.size(); }

 private:
  std::size_t turns_;
  std::size_t held_ = 0;
  std::list<Waiter*> queue_;
};

}  // namespace vellamora
