// How many tool calls may hold connections to the app at once, and how much the calls waiting
// for their turn may hold: without a bound, a flood of calls against a slow or silent app grows
// the server until it dies, and every call is lost.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

namespace vellamora {

struct CallGate;

class CallSlots {
 public:
  CallSlots(std::size_t slots, std::size_t waiting_budget) : slots_(slots), waiting_budget_(waiting_budget) {}

  struct Waiter;
  using Turn = std::shared_ptr<Waiter>;

  // Whether a call of `bytes` would have to wait and find the waiting calls' budget spent.
  bool refuses(std::size_t bytes) const;
  // Takes the call's place at once, when it arrives (its task runs later): a free slot, or the
  // end of the queue.
  Turn enter(std::size_t bytes, std::shared_ptr<const CallGate> gate);
  // Waits for the turn's slot. False when the call was cancelled before it started: then it
  // holds no slot and must not start.
  asio::awaitable<bool> wait(Turn turn);
  // enter and wait at once.
  asio::awaitable<bool> acquire(std::size_t bytes, std::shared_ptr<const CallGate> gate) {
    co_return co_await wait(enter(bytes, std::move(gate)));
  }
  // Gives the slot of a call that has ended to the next call that waits.
  void release();
  // Lets the cancelled calls that wait go at once, their bytes no longer counted.
  void drop_cancelled();

  std::size_t held() const { return held_; }
  std::size_t waiting() const { return queue_.size(); }
  std::size_t waiting_bytes() const { return waiting_bytes_; }

 public:
  struct Waiter {
    std::optional<asio::steady_timer> timer;
    std::size_t bytes = 0;
    std::shared_ptr<const CallGate> gate;
    bool done = false;     // woken: granted, or let go
    bool granted = false;  // holds a slot
  };

 private:
  void wake(Waiter& waiter, bool granted);
  void grant_next();

  std::size_t slots_;
  std::size_t waiting_budget_;
  std::size_t held_ = 0;
  std::size_t waiting_bytes_ = 0;
  std::deque<std::shared_ptr<Waiter>> queue_;
};

}  // namespace vellamora
