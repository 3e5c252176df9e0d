// Reaching the app: opening its pipe (starting the app when it is not running), greeting it
// until it is ready, and asking for its settings.
#pragma once

#include <asio/awaitable.hpp>

#include "base/clock.h"
#include "base/error.h"
#include "base/job_events.h"
#include "base/json.h"
#include "client/app_access.h"
#include "client/session.h"
#include "platform/pipe.h"
#include "records.h"

namespace vellamora {

inline constexpr std::uint64_t APP_PROTOCOL_VERSION = 3;

// {"type":"hello","client":"cli"}, or "mcp" while mcp_mode is set.
Json hello_message();

// Opens the pipe, trying again every 250 ms. A pipe that is not there starts the app once (and
// is waited for up to 60 s after the start); a busy one is the running app and is waited for
// up to 60 s after it was first found busy, and so is an open that failed for want of this
// process's own descriptors or memory. Tells `sink` Starting{false} before the start.
asio::awaitable<Result<platform::PipeStream>> open_or_launch_pipe(ProgressSink* sink, Clock& clock);
// Greets the app until its tools and settings are ready. Tells `sink` Starting{true} once
// when the tools are still not ready 2 s into the greeting.
asio::awaitable<Status> hello_handshake(AppSession& session, ProgressSink* sink, Clock& clock);
// A greeted session. `clock` defaults to the steady clock. With `access`, a turn is waited for
// before the pipe is opened and held until the session is gone, and long lines are charged to
// its budget.
asio::awaitable<Result<AppSession>> connect_app(ProgressSink* sink = nullptr, Clock* clock = nullptr,
                                                AppAccess* access = nullptr);
// What connect_app gives a caller cancelled while it waited for its turn: nobody hears it.
CliError cancelled_call_error();

// The app's settings over a greeted session (left open).
asio::awaitable<Result<Settings>> request_settings(AppSession& session);
// Connects, asks for the settings and closes again.
asio::awaitable<Result<Settings>> fetch_app_settings(Clock* clock = nullptr, AppAccess* access = nullptr);

}  // namespace vellamora
