// The best-effort sender of log lines to the app's log.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/clock.h"

namespace vellamora {

// Sends one log line to the app over a short connection of its own: a hello line and the
// log line, then waits until the app is done with the connection, so that a slow app is
// never left with a pile of them; all within a few seconds on `clock` (the steady clock when
// null). Every failure drops the line. Never starts the app.
asio::awaitable<void> send_app_log(std::string level, std::string message, Clock* clock = nullptr);

// The MCP server's one sender of log lines: lines wait in one queue and go to the app one at
// a time, in the order logged, each by `send` (send_app_log unless given). A line that finds
// kMaxQueuedLogLines or kMaxQueuedLogBytes held (queued, or being sent) is dropped. Runs on
// one runtime thread.
class AppLogSender {
 public:
  using SendLine = std::function<asio::awaitable<void>(std::string level, std::string message)>;

  explicit AppLogSender(asio::any_io_executor executor, SendLine send = {});
  // The lines still queued are dropped; the one being sent finishes on its own. Nothing
  // waits for either, so the sender never holds up the end of the process.
  ~AppLogSender();
  AppLogSender(const AppLogSender&) = delete;
  AppLogSender& operator=(const AppLogSender&) = delete;

  // Queues the line, or drops it when the queue is full (or memory ran out). Never waits and
  // never throws: a log line is not worth failing a call for.
  void log(const char* level, std::string message) noexcept;

  // The lines held, queued or being sent, and their bytes.
  std::size_t held_lines() const;
  std::size_t held_bytes() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vellamora
