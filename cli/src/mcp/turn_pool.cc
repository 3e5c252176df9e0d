/*
 * Shares out a fixed number of turns among coroutines, first come, first served. take() either
 * counts a turn at once or parks on a timer that never expires. give_back() and let_go() set the
 * waiter's flags first and then cancel that timer to wake it, so the flags, not the timer's error,
 * decide the answer.
 */
#include "mcp/turn_pool.h"

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vellamora {

asio::awaitable<bool> TurnPool::take(Waiter& waiter) {
  waiter.granted = false;
  if (held_ < turns_ && queue_.empty()) {
    ++held_;
    waiter.granted = true;
    co_return true;
  }
  waiter.timer.emplace(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  waiter.place = queue_.insert(queue_.end(), &waiter);
  waiter.queued = true;
  while (waiter.queued) {
    asio::error_code ec;
    co_await waiter.timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // Cancelled from outside (the call's task is stopping): out of the queue, no turn.
    asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) let_go(waiter);
  }
  co_return waiter.granted;
}

void TurnPool::give_back() {
  if (held_ > 0) --held_;
  // The freed turn passes straight on: with 2 turns held of 2, the count drops to 1 and returns to
  // 2 here, so a newcomer cannot overtake the queue.
  if (held_ < turns_ && !queue_.empty()) {
    Waiter* next = queue_.front();
    queue_.pop_front();
    next->queued = false;
    next->granted = true;
    ++held_;
    next->timer->cancel();
  }
}

void TurnPool::let_go(Waiter& waiter) {
  if (!waiter.queued) return;
  queue_.erase(waiter.place);
  waiter.queued = false;
  waiter.granted = false;
  if (waiter.timer) waiter.timer->cancel();
}

}  // namespace vellamora
