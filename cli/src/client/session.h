// One open connection to the desktop app: one compact JSON value per line each way over the
// app's pipe, and a request with its reply.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "base/json.h"
#include "base/limits.h"
#include "client/app_access.h"
#include "client/app_line.h"
#include "platform/pipe.h"

namespace vellamora {

// Owned by one command or tool call and never shared. Dropping it closes the pipe; nothing is
// sent on closing.
class AppSession {
 public:
  // Makes a session of a freshly opened pipe; no I/O (connect_app greets the app). A line
  // longer than `max_line` bytes is an invalid message, and nothing after it is read, and so is
  // a line that would take the long lines charged to `budget` past it (none: a budget of the
  // session's own, of kMaxBufferedAppLineBytes). The session holds `turn` until it is gone.
  explicit AppSession(platform::PipeStream pipe, std::size_t max_line = kMaxLineBytes);
  AppSession(platform::PipeStream pipe, ByteBudget* budget, AppTurn turn, std::size_t max_line = kMaxLineBytes);
  AppSession(AppSession&& other) noexcept;
  AppSession& operator=(AppSession&& other) noexcept;
  ~AppSession();

  // The next line when a whole one has been received already, without its line feed (and a
  // carriage return right before it), or what ended the stream; none when more bytes are
  // needed. The text is valid until the next call on the session.
  std::optional<Result<std::string_view>> try_read_line();
  // try_read_line, the line read as one JSON value.
  std::optional<Result<Json>> try_read_buffered();
  // Waits for more bytes from the app and keeps them; returns at once while a whole line or
  // the end of the stream is waiting to be taken. May be abandoned (raced against something
  // else and cancelled): the bytes already read stay, so nothing is lost.
  asio::awaitable<void> wait_for_data();

  platform::PipeStream& pipe() { return pipe_; }

 private:
  struct Reader;
  // Given back last, once the pipe has closed.
  AppTurn turn_;
  std::unique_ptr<ByteBudget> own_budget_;
  std::unique_ptr<Reader> reader_;  // lines over an 8192-byte read buffer
  platform::PipeStream pipe_;
};

// Writes the value as one compact line.
asio::awaitable<Status> send_app_message(AppSession& session, Json message);
// Reads the next line as one JSON value of any kind. It may be abandoned part-way (raced
// against something else that wins): what it had read stays, the next read continues the
// line, and the abandoned read's own result is a lost connection that nobody sees.
asio::awaitable<Result<Json>> read_app_message(AppSession& session);
// read_app_message without the reading as JSON: the line's text, valid until the next call on
// the session, for readers that take what they need straight from it.
asio::awaitable<Result<std::string_view>> read_app_line(AppSession& session);
// Sends the request and reads the one line that answers it, whatever it holds.
asio::awaitable<Result<Json>> exchange_app_message(AppSession& session, Json request);
// exchange_app_message, with a reply of type "error" turned into its CliError (the general
// form).
asio::awaitable<Result<Json>> app_request(AppSession& session, Json request);

}  // namespace vellamora
