#include "client/log_sender.h"

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <utility>

#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/socket_base.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "app.h"
#include "base/limits.h"
#include "base/spawn.h"
#include "client/connect.h"

namespace vellamora {
namespace {

using namespace std::chrono_literals;

// How long one line may take, written and the app done with its connection, before the next
// one goes anyway: an app that stops reading costs a line every few seconds, not the log.
constexpr Clock::duration kLineWait = 5s;

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Ends our sending side where the stream can (a socket): the app then sees the end after the
// lines, and its closing the connection says it has read them all.
template <class Stream>
bool end_sending(Stream& stream) {
  if constexpr (requires { stream.shutdown(asio::socket_base::shutdown_send); }) {
    asio::error_code failed;
    stream.shutdown(asio::socket_base::shutdown_send, failed);
    return !failed;
  } else {
    return false;
  }
}

// Writes `text`, then reads, and throws away, what the app sends until it closes the
// connection or, where our side cannot be ended alone (a pipe), until its answer to the hello.
asio::awaitable<void> deliver(platform::PipeStream& pipe, const std::string& text) {
  auto [write_failed, written] = co_await asio::async_write(pipe, asio::buffer(text), kNoThrow);
  if (write_failed) co_return;
  const bool until_end = end_sending(pipe);
  std::array<char, 512> buffer;
  for (;;) {
    auto [failed, got] = co_await pipe.async_read_some(asio::buffer(buffer), kNoThrow);
    if (failed) co_return;
    if (!until_end && std::memchr(buffer.data(), '\n', got)) co_return;
  }
}

}  // namespace

asio::awaitable<void> send_app_log(std::string level, std::string message, Clock* clock) {
  using namespace asio::experimental::awaitable_operators;
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  // A busy pipe, or one we lack the descriptors for, drops the line like a missing one: a log
  // line is not worth a wait.
  std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
  if (!pipe) co_return;
  Json log = Json::object();
  log["type"] = "log";
  log["level"] = std::move(level);
  log["message"] = std::move(message);
  // One piece of text, so both lines go out in one write.
  std::string text = json_compact(hello_message()) + "\n" + json_compact(log) + "\n";
  Clock& timer = clock ? *clock : steady_clock();
  co_await (deliver(*pipe, text) || timer.sleep(kLineWait));
}

struct AppLogSender::State {
  struct Line {
    std::string level;
    std::string message;
    std::size_t bytes = 0;
  };

  asio::any_io_executor executor;
  SendLine send;
  std::deque<Line> queued;  // not yet taken by the sending task
  std::size_t held_lines = 0;
  std::size_t held_bytes = 0;
  bool sending = false;  // the sending task runs
  bool closed = false;   // the owner is gone
};

namespace {

// The one sending task: runs while lines are queued, then ends, so an idle server holds no
// task and no connection.
asio::awaitable<void> send_queued(std::shared_ptr<AppLogSender::State> state) {
  while (!state->closed && !state->queued.empty()) {
    AppLogSender::State::Line line = std::move(state->queued.front());
    state->queued.pop_front();
    try {
      co_await state->send(std::move(line.level), std::move(line.message));
    } catch (...) {
      // Whatever went wrong costs this line only.
    }
    state->held_lines -= 1;
    state->held_bytes -= line.bytes;
  }
  state->sending = false;
}

}  // namespace

AppLogSender::AppLogSender(asio::any_io_executor executor, SendLine send) : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->send = send ? std::move(send) : SendLine([](std::string level, std::string message) {
    return send_app_log(std::move(level), std::move(message));
  });
}

AppLogSender::~AppLogSender() {
  state_->closed = true;
  state_->queued.clear();
}

void AppLogSender::log(const char* level, std::string message) noexcept {
  State& state = *state_;
  if (state.held_lines >= kMaxQueuedLogLines || state.held_bytes >= kMaxQueuedLogBytes) return;
  try {
    State::Line line{level ? level : "", std::move(message)};
    line.bytes = line.level.size() + line.message.size();
    const std::size_t bytes = line.bytes;
    state.queued.push_back(std::move(line));
    state.held_lines += 1;
    state.held_bytes += bytes;
  } catch (const std::bad_alloc&) {
    return;
  }
  if (state.sending) return;
  state.sending = true;
  try {
    spawn_detached(state.executor, send_queued(state_), [state = state_](const TaskFailure&) {
      // Nothing is meant to escape the task; should something, what waits is dropped so the
      // next line starts afresh.
      state->queued.clear();
      state->held_lines = 0;
      state->held_bytes = 0;
      state->sending = false;
    });
  } catch (...) {
    // No task could be made: the lines wait for the next line's try.
    state.sending = false;
  }
}

std::size_t AppLogSender::held_lines() const { return state_->held_lines; }
std::size_t AppLogSender::held_bytes() const { return state_->held_bytes; }

}  // namespace vellamora
