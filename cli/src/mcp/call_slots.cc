/*
 * Hands a fixed number of slots to calls in arrival order and parks the rest in a queue whose
 * bytes are counted. A call enters first, which fixes its place, then waits on its turn; release
 * or drop_cancelled settles queued turns through wake.
 */
#include "mcp/call_slots.h"

#include <algorithm>
#include <utility>

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "mcp/server_state.h"

namespace vellamora {

// Reserves nothing, and enter does not check the budget, so ask this before entering.
bool CallSlots::refuses(std::size_t bytes) const {
  const bool must_wait = held_ >= slots_ || !queue_.empty();
  return must_wait && waiting_bytes_ + bytes > waiting_budget_;
}

CallSlots::Turn CallSlots::enter(std::size_t bytes, std::shared_ptr<const CallGate> gate) {
  auto turn = std::make_shared<Waiter>();
  turn->bytes = bytes;
  turn->gate = std::move(gate);
  // A free slot is not enough: a newcomer must not overtake the queue.
  if (held_ < slots_ && queue_.empty()) {
    ++held_;
    turn->done = turn->granted = true;
  } else {
    queue_.push_back(turn);
    waiting_bytes_ += bytes;
  }
  return turn;
}

asio::awaitable<bool> CallSlots::wait(Turn turn) {
  if (!turn->done) {
    // This timer never expires by itself; wake cancels it to resume the coroutine.
    turn->timer.emplace(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    while (!turn->done) {
      asio::error_code ignored;
      co_await turn->timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  }
  // The cancel can come between the grant and this resumption.
  if (turn->granted && turn->gate && turn->gate->cancelled) {
    // Cancelled before its work began: the slot goes on to the next call.
    turn->granted = false;
    release();
  }
  co_return turn->granted;
}

void CallSlots::wake(Waiter& waiter, bool granted) {
  waiting_bytes_ -= waiter.bytes;
  waiter.done = true;
  waiter.granted = granted;
  if (waiter.timer) waiter.timer->cancel();
}

void CallSlots::grant_next() {
  while (held_ < slots_ && !queue_.empty()) {
    std::shared_ptr<Waiter> next = std::move(queue_.front());
    queue_.pop_front();
    const bool cancelled = next->gate && next->gate->cancelled;
    if (!cancelled) ++held_;
    wake(*next, !cancelled);
  }
}

void CallSlots::release() {
  if (held_ > 0) --held_;
  grant_next();
}

void CallSlots::drop_cancelled() {
  auto cancelled = [](const std::shared_ptr<Waiter>& waiter) { return waiter->gate && waiter->gate->cancelled; };
  // Wake before erasing, while the queue still holds each waiter.
  for (const std::shared_ptr<Waiter>& waiter : queue_) {
    if (cancelled(waiter)) wake(*waiter, false);
  }
  std::erase_if(queue_, cancelled);
}

}  // namespace vellamora
