// The connection to the desktop app: one compact JSON value per line each way over the app's
// pipe, requests and replies, the app's error replies as CliError, and connect_app, which
// opens the pipe (starting the app when it is not running) and greets the app.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/clock.h"
#include "base/error.h"
#include "base/job_events.h"
#include "base/json.h"
#include "platform/pipe.h"
#include "records.h"

namespace vellamora {

inline constexpr std::uint64_t APP_PROTOCOL_VERSION = 3;

// One open connection to the app, owned by one command or tool call and never shared.
// Dropping it closes the pipe; nothing is sent on closing.
class AppSession {
 public:
  // Makes a session of a freshly opened pipe; no I/O (connect_app greets the app).
  explicit AppSession(platform::PipeStream pipe);
  AppSession(AppSession&& other) noexcept;
  AppSession& operator=(AppSession&& other) noexcept;
  ~AppSession();

  // The next message when a whole line has been received already, or what ended the
  // stream; none when more bytes are needed.
  std::optional<Result<Json>> try_read_buffered();
  // Waits for more bytes from the app and keeps them; returns at once while a whole line or
  // the end of the stream is waiting to be taken. May be abandoned (raced against something
  // else and cancelled): the bytes already read stay, so nothing is lost.
  asio::awaitable<void> wait_for_data();

  platform::PipeStream& pipe() { return pipe_; }

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;  // lines over an 8192-byte read buffer
  platform::PipeStream pipe_;
};

// Opens the app's pipe without waiting; none when the app does not serve it (for any reason).
std::optional<platform::PipeStream> open_app_pipe(const asio::any_io_executor& executor);

// Writes the value as one compact line.
asio::awaitable<Status> send_app_message(AppSession& session, Json message);
// Reads the next line as one JSON value of any kind. It may be abandoned part-way (cancelled,
// as a race against a cancel signal does when the signal wins; it then throws
// operation_aborted): what it had read stays, and the next read continues the line.
asio::awaitable<Result<Json>> read_app_message(AppSession& session);
// Sends the request and reads its reply; a reply of type "error" becomes its CliError.
asio::awaitable<Result<Json>> app_request(AppSession& session, Json request);

// The app's error codes that reach a CliError, with their exit codes; any other code
// becomes "appUnavailable" (4).
struct AppErrorCode {
  const char* word;
  std::int32_t exit_code;
};
inline constexpr AppErrorCode APP_ERROR_CODES[] = {
    {"noMedia", 2},         {"outputFolder", 2},          {"unknownPreset", 2},     {"ambiguousPreset", 2},
    {"presetExists", 2},    {"standardPresetReadOnly", 2}, {"mediaTypeMismatch", 2}, {"revisionConflict", 2},
    {"invalidContract", 2}, {"missingInput", 2},          {"unknownWatchedFolder", 2}, {"missingFolder", 2},
    {"rootFolder", 2},      {"invalidRequest", 2},        {"accessDenied", 4},      {"notReady", 4},
};
// The codes that a preset or contract error reply passes on (exit code 2); any other code
// becomes "invalidContract".
inline constexpr const char* PRESET_ERROR_CODES[] = {
    "presetDisallowedField", "presetExists",      "unknownPreset",   "ambiguousPreset",
    "standardPresetReadOnly", "mediaTypeMismatch", "revisionConflict",
};

// An object whose "type" is exactly "error".
bool is_error_reply(const Json& reply);
// The general form: the app's message and, when listed, its code.
CliError app_error_from_reply(const Json& reply);
// The preset-and-contract form: one "path: message" line per listed fault, or the general
// form when the reply lists none.
CliError preset_error_from_reply(const Json& reply);
std::vector<std::string> contract_error_lines(const Json::array_t& items);
// The reply without its "type" key (the last key moves into its place).
Json strip_reply_type(Json reply);

// Opens the pipe, starting the app once when the first open fails and trying again every
// 250 ms for 60 s. Tells `sink` Starting{false} before the start.
asio::awaitable<Result<platform::PipeStream>> open_or_launch_pipe(ProgressSink* sink, Clock& clock);
// Greets the app until its tools and settings are ready. Tells `sink` Starting{true} once
// when the tools are still not ready 2 s into the greeting.
asio::awaitable<Status> hello_handshake(AppSession& session, ProgressSink* sink, Clock& clock);
// A greeted session. `clock` defaults to the steady clock.
asio::awaitable<Result<AppSession>> connect_app(ProgressSink* sink = nullptr, Clock* clock = nullptr);

// The app's settings over a greeted session (left open).
asio::awaitable<Result<Settings>> request_settings(AppSession& session);
// Connects, asks for the settings and closes again.
asio::awaitable<Result<Settings>> fetch_app_settings(Clock* clock = nullptr);

}  // namespace vellamora
