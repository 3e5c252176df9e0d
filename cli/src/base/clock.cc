/*
 * Implements the clock interface with the standard monotonic clock and an asio timer on the
 * awaiting coroutine's executor.
 */
#include "base/clock.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vellamora {
namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  asio::awaitable<void> sleep(duration length) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, length);
    co_await timer.async_wait(asio::use_awaitable);
  }
};

}  // namespace

Clock& steady_clock() {
  // Built on the first call and shared by all callers.
  static SteadyClock clock;
  return clock;
}

}  // namespace vellamora
