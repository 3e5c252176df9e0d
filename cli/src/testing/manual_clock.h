// A clock whose time moves only when the test moves it: a sleep ends on the runtime's next
// run after the time has reached its end.
#pragma once

#include <algorithm>
#include <system_error>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/clock.h"

namespace vellamora::testing {

// Outlives the runtime its sleeps run on.
class ManualClock final : public Clock {
 public:
  time_point now() override { return now_; }

  asio::awaitable<void> sleep(duration length) override {
    asio::steady_timer wake(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    Sleeper sleeper{now_ + length, &wake};
    sleepers_.push_back(&sleeper);
    struct Unhook {
      std::vector<Sleeper*>& sleepers;
      Sleeper* sleeper;
      ~Unhook() { std::erase(sleepers, sleeper); }
    } unhook{sleepers_, &sleeper};
    while (now_ < sleeper.end) {
      wake.expires_at(asio::steady_timer::time_point::max());
      std::error_code ignored;
      co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  }

  void advance(duration length) {
    now_ += length;
    for (Sleeper* sleeper : sleepers_) {
      if (sleeper->end <= now_) sleeper->timer->cancel();
    }
  }
  std::size_t sleeping() const { return sleepers_.size(); }

 private:
  struct Sleeper {
    time_point end;
    asio::steady_timer* timer;
  };
  time_point now_ = time_point{} + std::chrono::hours(1);
  std::vector<Sleeper*> sleepers_;
};

}  // namespace vellamora::testing
