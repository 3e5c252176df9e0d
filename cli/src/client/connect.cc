/*
 * Builds a ready session in a fixed order: take a turn, open the pipe, greet, and hand the session
 * over. Each step returns its error as a value, and the first failure ends the sequence. Both
 * waiting loops measure time and sleep through the Clock they are given, so a caller can control
 * their pace. The session owns the pipe and the turn, so dropping it on an error path lets go of
 * both.
 */
#include "client/connect.h"

#include <chrono>
#include <optional>
#include <utility>

#include <asio/this_coro.hpp>

#include "app.h"
#include "base/mcp_mode.h"

namespace vellamora {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNoResponse =
    "Vellamora was started, but it did not respond. Open Vellamora once, then try again.";
constexpr const char* kNotAccepted = "Vellamora did not accept the connection. Try again.";
constexpr const char* kOtherVersion =
    "The running Vellamora app is a different version. Quit Vellamora, then try again.";
// Ends in a colon and a space because the app's own error text is appended.
constexpr const char* kToolsFailed = "Vellamora could not prepare its compression tools: ";
constexpr const char* kNotStarted = "Vellamora did not finish starting. Open Vellamora once, then try again.";
constexpr const char* kUnreadableSettings = "Vellamora sent settings this command line cannot read.";

}  // namespace

CliError cancelled_call_error() { return new_cli_error(1, "cancelled", "The call was cancelled."); }

// Also used by send_app_log, so a change here alters the first line of log connections too.
Json hello_message() {
  Json hello = Json::object();
  hello["type"] = "hello";
  hello["client"] = mcp_mode ? "mcp" : "cli";
  return hello;
}

asio::awaitable<Result<platform::PipeStream>> open_or_launch_pipe(ProgressSink* sink, Clock& clock) {
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  // Each kind of failed open has its own limit, set at its first occurrence and tested after
  // each such open, before the sleep.
  std::optional<Clock::time_point> launch_deadline;
  // Neither deadline is reset when the other kind of failure comes up, so a pipe that switches
  // between busy and missing cannot extend the wait forever.
  std::optional<Clock::time_point> busy_deadline;
  for (;;) {
    platform::PipeOpen opened = open_app_pipe(executor);
    if (opened.stream) co_return std::move(*opened.stream);
    if (opened.busy) {
      // The app runs and is taking other clients first, or our own connections hold every
      // descriptor we may have: starting it again would not help.
      if (!busy_deadline) busy_deadline = clock.now() + 60s;
      if (clock.now() >= *busy_deadline) co_return app_unavailable_error(kNotAccepted);
    } else {
      // An empty deadline also means the app has not been launched by this call, which keeps it to
      // one launch. The 60 s count from the return of launch_app: with instant opens, the one that
      // fails after 240 sleeps of 250 ms gives up.
      if (!launch_deadline) {
        if (sink) sink->on_job_event(job_event::Starting{false});
        if (Status launched = launch_app(); !launched) co_return std::move(launched).error();
        launch_deadline = clock.now() + 60s;
      }
      if (clock.now() >= *launch_deadline) co_return app_unavailable_error(kNoResponse);
    }
    co_await clock.sleep(250ms);
  }
}

namespace {

// Tests for equality, not a minimum, so 2 and 4 are both refused. A missing or non-integer
// protocol counts as another version, and the type is checked before the value is read.
bool speaks_our_protocol(const Json& reply) {
  const Json* protocol = json_find(reply, "protocol");
  return protocol && json_is_unsigned_integer(*protocol) && protocol->get<std::uint64_t>() == APP_PROTOCOL_VERSION;
}

// Accepts JSON true alone; a missing member, 1 or "true" counts as not ready.
bool is_true(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

}  // namespace

asio::awaitable<Status> hello_handshake(AppSession& session, ProgressSink* sink, Clock& clock) {
  const Clock::time_point started = clock.now();
  bool told_slow_start = false;
  std::optional<Clock::time_point> settings_wait_started;
  for (;;) {
    // The hello is sent again on each pass over the same session, and each reply is a new report
    // of the app's state.
    Result<Json> reply = co_await app_request(session, hello_message());
    if (!reply) co_return std::move(reply).error();
    if (!speaks_our_protocol(*reply)) co_return app_unavailable_error(kOtherVersion);
    const Json* tools = json_find(*reply, "tools");
    if (tools && tools->is_object()) {
      // Comes before the ready test, so a reported failure ends the greeting even if the same
      // reply says ready.
      if (const std::string* failure = json_string_at(*tools, "error")) {
        co_return new_cli_error(4, "toolsNotReady", kToolsFailed + *failure);
      }
    }
    bool tools_ready = tools && tools->is_object() && is_true(json_find(*tools, "ready"));
    if (!tools_ready) {
      // The comparison is strict: with instant replies at 500 ms intervals, the one at 2.0 s stays
      // quiet and the one at 2.5 s sends the event. The 60 s limit below does not apply to this
      // wait for tools.
      if (!told_slow_start && clock.now() - started > 2s) {
        told_slow_start = true;
        if (sink) sink->on_job_event(job_event::Starting{true});
      }
      co_await clock.sleep(500ms);
      continue;
    }
    if (is_true(json_find(*reply, "settingsReady"))) co_return ok_status();
    // The limit counts from the first reply with ready tools and unready settings.
    if (!settings_wait_started) settings_wait_started = clock.now();
    // The start is kept even if a later reply shows the tools unready again, so that time counts
    // too.
    if (clock.now() - *settings_wait_started > 60s) co_return app_unavailable_error(kNotStarted);
    co_await clock.sleep(250ms);
  }
}

asio::awaitable<Result<AppSession>> connect_app(ProgressSink* sink, Clock* clock, AppAccess* access) {
  Clock& time = clock ? *clock : steady_clock();
  AppTurn turn;
  if (access) {
    const bool granted = co_await access->take_turn();
    if (!granted) co_return cancelled_call_error();
    // Wrapped as soon as it is granted, so the early returns below give the turn back.
    turn = AppTurn(access);
  }
  Result<platform::PipeStream> pipe = co_await open_or_launch_pipe(sink, time);
  if (!pipe) co_return std::move(pipe).error();
  // Without `access` the null budget makes the session create its own, and the turn it receives is
  // an empty one.
  AppSession session(std::move(pipe).value(), access ? &access->line_budget() : nullptr, std::move(turn));
  Status greeted = co_await hello_handshake(session, sink, time);
  if (!greeted) co_return std::move(greeted).error();
  co_return std::move(session);
}

asio::awaitable<Result<Settings>> request_settings(AppSession& session) {
  Json request = Json::object();
  request["type"] = "getSettings";
  Result<Json> reply = co_await app_request(session, std::move(request));
  if (!reply) co_return std::move(reply).error();
  const Json* member = json_find(*reply, "settings");
  // A missing member is read as null, leaving settings_from_value to judge it. Its own error
  // detail is replaced by the fixed message.
  RecordResult<Settings> settings = settings_from_value(member ? *member : Json(nullptr));
  if (!settings) co_return app_unavailable_error(kUnreadableSettings);
  co_return std::move(settings).value();
}

asio::awaitable<Result<Settings>> fetch_app_settings(Clock* clock, AppAccess* access) {
  // With a null sink a launch goes unannounced, but a missing app is still started.
  Result<AppSession> session = co_await connect_app(nullptr, clock, access);
  if (!session) co_return std::move(session).error();
  // The session closes when it goes out of scope, on success and on failure alike.
  co_return co_await request_settings(*session);
}

}  // namespace vellamora
