#include "platform/stdin_lines.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vellamora::platform {
namespace {

constexpr std::size_t kReadBuffer = 8192;
// Lines read ahead of the server: enough to keep it busy, little enough that a client that
// floods the input does not fill memory.
constexpr std::size_t kQueuedLines = 256;
constexpr std::size_t kQueuedBytes = std::size_t{16} * 1024 * 1024;

bool is_last(const InputLine& line) {
  return line.kind == InputLine::Kind::End || line.kind == InputLine::Kind::Failed;
}

}  // namespace

struct InputLines::Shared : std::enable_shared_from_this<InputLines::Shared> {
  explicit Shared(asio::any_io_executor executor) : executor(std::move(executor)) {}

  std::mutex mutex;
  std::condition_variable room;
  std::deque<InputLine> lines;
  std::size_t queued_bytes = 0;
  bool closed = false;  // the InputLines is gone: the reader posts nothing more
  asio::any_io_executor executor;
  // The runtime's pending wait in next(); touched on the runtime thread only.
  asio::steady_timer* waiter = nullptr;

  // On the reader thread. False once the InputLines is gone.
  bool push(InputLine line) {
    std::unique_lock lock(mutex);
    room.wait(lock, [&] { return closed || (lines.size() < kQueuedLines && queued_bytes < kQueuedBytes); });
    if (closed) return false;
    const bool was_empty = lines.empty();
    queued_bytes += line.text.size();
    lines.push_back(std::move(line));
    // Posted under the lock, so it is never posted after the destructor has run.
    if (was_empty) {
      asio::post(executor, [self = shared_from_this()]() {
        if (self->waiter) self->waiter->cancel();
      });
    }
    return true;
  }
};

namespace {

void read_lines(std::shared_ptr<InputLines::Shared> shared, std::size_t max_line_bytes, ChunkSource source) {
  std::string buffer(kReadBuffer, '\0');
  std::string line;
  bool skipping = false;  // inside a line that outgrew the limit
  for (;;) {
    std::ptrdiff_t n = source(buffer.data(), buffer.size());
    if (n < 0) {
      shared->push({InputLine::Kind::Failed, {}});
      return;
    }
    if (n == 0) {
      if (skipping) {
        if (!shared->push({InputLine::Kind::TooLong, {}})) return;
      } else if (!line.empty()) {
        if (!shared->push({InputLine::Kind::Line, std::move(line)})) return;
      }
      shared->push({InputLine::Kind::End, {}});
      return;
    }
    std::string_view rest(buffer.data(), static_cast<std::size_t>(n));
    while (!rest.empty()) {
      std::size_t at = rest.find('\n');
      std::string_view piece = rest.substr(0, at);
      if (!skipping) {
        if (line.size() + piece.size() > max_line_bytes) {
          skipping = true;
          std::string().swap(line);
        } else {
          line.append(piece);
        }
      }
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
      InputLine done;
      if (skipping) {
        done.kind = InputLine::Kind::TooLong;
        skipping = false;
      } else {
        done.kind = InputLine::Kind::Line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        done.text = std::move(line);
        line.clear();
      }
      if (!shared->push(std::move(done))) return;
    }
  }
}

}  // namespace

InputLines::InputLines(const asio::any_io_executor& executor, std::size_t max_line_bytes, ChunkSource source,
                       const ThreadMaker& make_reader)
    : shared_(std::make_shared<Shared>(executor)) {
  try {
    make_thread([shared = shared_, max_line_bytes, source = std::move(source)] {
      read_lines(shared, max_line_bytes, source);
    }, make_reader).detach();
  } catch (const std::system_error&) {
    // The server ends as on a failed read, with nothing half done, rather than with an
    // internal error.
    shared_->lines.push_back({InputLine::Kind::Failed, {}});
  }
}

InputLines::~InputLines() {
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  shared_->waiter = nullptr;
  shared_->room.notify_all();
}

asio::awaitable<InputLine> InputLines::next() {
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->lines.empty()) {
        if (is_last(shared_->lines.front())) co_return shared_->lines.front();
        InputLine line = std::move(shared_->lines.front());
        shared_->lines.pop_front();
        shared_->queued_bytes -= line.text.size();
        shared_->room.notify_all();
        co_return line;
      }
    }
    // The reader's wake-up runs on this thread, so it cannot come between the look above and
    // the wait below.
    asio::steady_timer timer(executor, asio::steady_timer::time_point::max());
    shared_->waiter = &timer;
    struct Unhook {
      Shared* shared;
      asio::steady_timer* timer;
      ~Unhook() {
        if (shared->waiter == timer) shared->waiter = nullptr;
      }
    } unhook{shared_.get(), &timer};
    std::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

}  // namespace vellamora::platform
