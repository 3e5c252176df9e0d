// The best-effort sender of log lines to the app's log.
#pragma once

#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace vellamora {

// Sends one log line to the app over a short connection of its own: a hello line and the
// log line, nothing read, every failure dropped. Never starts the app.
asio::awaitable<void> send_app_log(const char* level, std::string message);
// Runs send_app_log as a task of its own that nothing waits for.
void start_app_log(const asio::any_io_executor& executor, const char* level, std::string message);

}  // namespace vellamora
