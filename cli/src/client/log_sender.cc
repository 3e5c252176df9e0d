#include "client/log_sender.h"

#include <optional>
#include <utility>

#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "app.h"
#include "base/spawn.h"
#include "client/connect.h"

namespace vellamora {

asio::awaitable<void> send_app_log(const char* level, std::string message) {
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  // A busy pipe, or one we lack the descriptors for, drops the line like a missing one: a log
  // line is not worth a wait.
  std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
  if (!pipe) co_return;
  Json log = Json::object();
  log["type"] = "log";
  log["level"] = level;
  log["message"] = std::move(message);
  // One piece of text, so both lines go out in one write.
  std::string text = json_compact(hello_message()) + "\n" + json_compact(log) + "\n";
  co_await asio::async_write(*pipe, asio::buffer(text), asio::experimental::as_tuple(asio::use_awaitable));
}

void start_app_log(const asio::any_io_executor& executor, const char* level, std::string message) {
  // Best effort: whatever goes wrong, the line is dropped.
  spawn_detached(executor, send_app_log(level, std::move(message)), [](const TaskFailure&) {});
}

}  // namespace vellamora
