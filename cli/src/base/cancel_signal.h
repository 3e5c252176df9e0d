// A watched boolean shared by two tasks on the runtime thread: the sending side sets it, the
// receiving side waits until it changes or until no sender is left.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/awaitable.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vellamora {

namespace detail {
struct CancelState {
  bool value = false;
  std::uint64_t version = 0;
  bool sender_alive = true;
  bool receiver_alive = true;
  asio::steady_timer* waiter = nullptr;  // the receiver's pending wait, if any

  void wake() {
    if (waiter) waiter->cancel();
  }
};
}  // namespace detail

class CancelSender {
 public:
  CancelSender() = default;
  explicit CancelSender(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  CancelSender(CancelSender&& other) noexcept = default;
  CancelSender& operator=(CancelSender&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  CancelSender(const CancelSender&) = delete;
  CancelSender& operator=(const CancelSender&) = delete;
  ~CancelSender() { release(); }

  // False when the receiving side is gone (the send is then ignored).
  bool send(bool value) {
    if (!state_ || !state_->receiver_alive) return false;
    state_->value = value;
    ++state_->version;
    state_->wake();
    return true;
  }

 private:
  void release() {
    if (!state_) return;
    state_->sender_alive = false;
    state_->wake();
    state_.reset();
  }
  std::shared_ptr<detail::CancelState> state_;
};

class CancelReceiver {
 public:
  enum class Change { Changed, Closed };

  CancelReceiver() = default;
  explicit CancelReceiver(std::shared_ptr<detail::CancelState> state)
      : state_(std::move(state)), seen_(0) {}
  CancelReceiver(CancelReceiver&& other) noexcept = default;
  CancelReceiver& operator=(CancelReceiver&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    seen_ = other.seen_;
    return *this;
  }
  CancelReceiver(const CancelReceiver&) = delete;
  CancelReceiver& operator=(const CancelReceiver&) = delete;
  ~CancelReceiver() { release(); }

  bool value() const { return state_ && state_->value; }
  // A change not yet seen by `changed()` (a value set before anyone waited counts).
  bool has_changed() const { return state_ && state_->version != seen_; }
  bool closed() const { return !state_ || !state_->sender_alive; }

  // Completes when the value changed since the last look (Changed), or when no sender is
  // left and no change is pending (Closed), and marks the change as seen.
  asio::awaitable<Change> changed() {
    co_await wait();
    if (has_changed()) {
      seen_ = state_->version;
      co_return Change::Changed;
    }
    co_return Change::Closed;
  }

  // Completes once a change is pending or no sender is left; consumes nothing, so it is safe
  // to abandon in a race.
  asio::awaitable<void> wait() {
    auto executor = co_await asio::this_coro::executor;
    while (!has_changed() && !closed()) {
      asio::steady_timer timer(executor, asio::steady_timer::time_point::max());
      state_->waiter = &timer;
      struct Unhook {
        detail::CancelState* state;
        asio::steady_timer* timer;
        ~Unhook() {
          if (state->waiter == timer) state->waiter = nullptr;
        }
      } unhook{state_.get(), &timer};
      std::error_code ignored;
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      auto cancellation = co_await asio::this_coro::cancellation_state;
      if (cancellation.cancelled() != asio::cancellation_type::none) co_return;
    }
  }

  // Marks the current value as seen without waiting.
  void mark_seen() {
    if (state_) seen_ = state_->version;
  }

 private:
  void release() {
    if (!state_) return;
    state_->receiver_alive = false;
    state_.reset();
  }
  std::shared_ptr<detail::CancelState> state_;
  std::uint64_t seen_ = 0;
};

inline std::pair<CancelSender, CancelReceiver> make_cancel_signal() {
  auto state = std::make_shared<detail::CancelState>();
  return {CancelSender(state), CancelReceiver(state)};
}

}  // namespace vellamora
