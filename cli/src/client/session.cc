#include "client/session.h"

#include <array>
#include <cstring>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "app.h"
#include "base/json_reader.h"
#include "base/mcp_mode.h"
#include "base/utf8.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vellamora {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLostConnection = "The connection to Vellamora was lost (the app may have quit).";
constexpr const char* kInvalidMessage = "Vellamora sent an invalid message.";
constexpr const char* kDefaultMessage = "Vellamora could not do this.";
constexpr const char* kNoResponse =
    "Vellamora was started, but it did not respond. Open Vellamora once, then try again.";
constexpr const char* kOtherVersion =
    "The running Vellamora app is a different version. Quit Vellamora, then try again.";
constexpr const char* kToolsFailed = "Vellamora could not prepare its compression tools: ";
constexpr const char* kNotStarted = "Vellamora did not finish starting. Open Vellamora once, then try again.";
constexpr const char* kUnreadableSettings = "Vellamora sent settings this command line cannot read.";

CliError lost_connection() { return app_unavailable_error(kLostConnection); }

// One line without its line feed (and the carriage return before it) as one JSON value.
Result<Json> decode_line(std::string_view line) {
  if (std::optional<Json> value = read_json_text(line)) return std::move(*value);
  // A line that reads is valid UTF-8 throughout; only a failed one needs the check.
  if (!is_valid_utf8(line)) return lost_connection();
  return app_unavailable_error(kInvalidMessage);
}

// The end of the stream as a pipe or socket reports it, told apart from a failed read.
bool is_end_of_stream(const asio::error_code& ec) {
  if (ec == asio::error::eof || ec == asio::error::broken_pipe || ec == asio::error::connection_reset) return true;
#if defined(_WIN32)
  if (ec.value() == ERROR_PIPE_NOT_CONNECTED || ec.value() == ERROR_NO_DATA) return true;
#endif
  return false;
}

const std::string* code_text(const Json& reply) { return json_string_at(reply, "code"); }

}  // namespace

// Lines are served from `buffer`; a line that outgrows it is gathered in `partial`.
struct AppSession::Reader {
  static constexpr std::size_t kCapacity = 8192;
  std::array<char, kCapacity> buffer;
  std::size_t begin = 0;  // unread bytes are buffer[begin, end)
  std::size_t end = 0;
  std::string partial;  // the start of the current line, when it did not fit in the buffer
  enum class State { Open, Ended, Failed } state = State::Open;
};

AppSession::AppSession(platform::PipeStream pipe) : reader_(std::make_unique<Reader>()), pipe_(std::move(pipe)) {}
AppSession::AppSession(AppSession&& other) noexcept = default;
AppSession& AppSession::operator=(AppSession&& other) noexcept = default;
AppSession::~AppSession() = default;

std::optional<Result<Json>> AppSession::try_read_buffered() {
  Reader& r = *reader_;
  const char* data = r.buffer.data();
  if (r.begin < r.end) {
    const void* found = std::memchr(data + r.begin, '\n', r.end - r.begin);
    if (found) {
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      std::string_view line;
      if (r.partial.empty()) {
        line = std::string_view(data + r.begin, at - r.begin);
      } else {
        r.partial.append(data + r.begin, at - r.begin);
        line = r.partial;
      }
      r.begin = at + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Result<Json> message = decode_line(line);
      r.partial.clear();
      return message;
    }
  }
  if (r.state == Reader::State::Open) return std::nullopt;
  if (r.state == Reader::State::Ended && (!r.partial.empty() || r.begin < r.end)) {
    // The last line may lack its line feed; it keeps every byte, a final carriage return too.
    std::string last = std::move(r.partial);
    r.partial.clear();
    last.append(data + r.begin, r.end - r.begin);
    r.begin = r.end = 0;
    return decode_line(last);
  }
  return Result<Json>(lost_connection());
}

asio::awaitable<void> AppSession::wait_for_data() {
  Reader& r = *reader_;
  if (r.state != Reader::State::Open) co_return;
  // A whole line is here already: reading on would move it into `partial`, where no line
  // end is looked for.
  if (r.begin < r.end && std::memchr(r.buffer.data() + r.begin, '\n', r.end - r.begin)) co_return;
  // Cancelled before the read began (a race already lost): a read started now would not be.
  asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() != asio::cancellation_type::none) co_return;
  // Room for the next read: a long line moves on into `partial`, a short one to the front.
  if (!r.partial.empty() || (r.begin == 0 && r.end == Reader::kCapacity)) {
    r.partial.append(r.buffer.data() + r.begin, r.end - r.begin);
    r.begin = r.end = 0;
  } else if (r.begin > 0) {
    std::memmove(r.buffer.data(), r.buffer.data() + r.begin, r.end - r.begin);
    r.end -= r.begin;
    r.begin = 0;
  }
  auto [ec, n] = co_await pipe_.async_read_some(asio::buffer(r.buffer.data() + r.end, Reader::kCapacity - r.end),
                                                asio::experimental::as_tuple(asio::use_awaitable));
  // Counted before anything else, so bytes of a read that was abandoned are kept.
  r.end += n;
  if (ec == asio::error::operation_aborted) co_return;
  if (ec) {
    r.state = is_end_of_stream(ec) ? Reader::State::Ended : Reader::State::Failed;
  } else if (n == 0) {
    r.state = Reader::State::Ended;
  }
}

std::optional<platform::PipeStream> open_app_pipe(const asio::any_io_executor& executor) {
  return platform::open_pipe(executor, app_pipe_name());
}

asio::awaitable<Status> send_app_message(AppSession& session, Json message) {
  std::string text = json_compact(message);
  text += '\n';
  auto [ec, written] =
      co_await asio::async_write(session.pipe(), asio::buffer(text), asio::experimental::as_tuple(asio::use_awaitable));
  if (ec || written != text.size()) co_return lost_connection();
  // Nothing is buffered on this side, so there is nothing to flush.
  co_return ok_status();
}

asio::awaitable<Result<Json>> read_app_message(AppSession& session) {
  for (;;) {
    if (std::optional<Result<Json>> message = session.try_read_buffered()) co_return std::move(*message);
    co_await session.wait_for_data();
    // Abandoned: leave what was read for the next call, and start no further read.
    asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) throw asio::system_error(asio::error::operation_aborted);
  }
}

bool is_error_reply(const Json& reply) {
  const std::string* type = json_string_at(reply, "type");
  return type && *type == "error";
}

asio::awaitable<Result<Json>> app_request(AppSession& session, Json request) {
  Status sent = co_await send_app_message(session, std::move(request));
  if (!sent) co_return std::move(sent).error();
  Result<Json> reply = co_await read_app_message(session);
  if (!reply) co_return reply;
  if (is_error_reply(*reply)) co_return app_error_from_reply(*reply);
  co_return reply;
}

CliError app_error_from_reply(const Json& reply) {
  const std::string* message = json_string_at(reply, "message");
  std::string text = message ? *message : std::string(kDefaultMessage);
  if (const std::string* code = code_text(reply)) {
    for (const AppErrorCode& known : APP_ERROR_CODES) {
      if (*code == known.word) return new_cli_error(known.exit_code, known.word, text);
    }
  }
  return app_unavailable_error(text);
}

std::vector<std::string> contract_error_lines(const Json::array_t& items) {
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const Json& item : items) {
    const std::string* path = json_string_at(item, "path");
    const std::string* message = json_string_at(item, "message");
    lines.push_back((path ? *path : std::string("/")) + ": " + (message ? *message : std::string("Invalid field")));
  }
  return lines;
}

CliError preset_error_from_reply(const Json& reply) {
  const Json* errors = json_find(reply, "errors");
  if (!errors || !errors->is_array() || errors->empty()) return app_error_from_reply(reply);
  std::string text;
  for (const std::string& line : contract_error_lines(errors->get_ref<const Json::array_t&>())) {
    if (!text.empty()) text += "; ";
    text += line;
  }
  const char* code = "invalidContract";
  if (const std::string* given = code_text(reply)) {
    for (const char* known : PRESET_ERROR_CODES) {
      if (*given == known) code = known;
    }
  }
  return new_cli_error(2, code, text);
}

Json strip_reply_type(Json reply) {
  json_remove_key(reply, "type");
  return reply;
}

asio::awaitable<Result<platform::PipeStream>> open_or_launch_pipe(ProgressSink* sink, Clock& clock) {
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  if (std::optional<platform::PipeStream> pipe = open_app_pipe(executor)) co_return std::move(*pipe);
  if (sink) sink->on_job_event(job_event::Starting{false});
  if (Status launched = launch_app(); !launched) co_return std::move(launched).error();
  Clock::time_point deadline = clock.now() + 60s;
  for (;;) {
    // Tested after each failed open and before each sleep.
    if (clock.now() >= deadline) co_return app_unavailable_error(kNoResponse);
    co_await clock.sleep(250ms);
    if (std::optional<platform::PipeStream> pipe = open_app_pipe(executor)) co_return std::move(*pipe);
  }
}

namespace {

Json hello_message() {
  Json hello = Json::object();
  hello["type"] = "hello";
  hello["client"] = mcp_mode ? "mcp" : "cli";
  return hello;
}

bool speaks_our_protocol(const Json& reply) {
  const Json* protocol = json_find(reply, "protocol");
  return protocol && json_is_unsigned_integer(*protocol) && protocol->get<std::uint64_t>() == APP_PROTOCOL_VERSION;
}

bool is_true(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

}  // namespace

asio::awaitable<Status> hello_handshake(AppSession& session, ProgressSink* sink, Clock& clock) {
  const Clock::time_point started = clock.now();
  bool told_slow_start = false;
  std::optional<Clock::time_point> settings_wait_started;
  for (;;) {
    Result<Json> reply = co_await app_request(session, hello_message());
    if (!reply) co_return std::move(reply).error();
    if (!speaks_our_protocol(*reply)) co_return app_unavailable_error(kOtherVersion);
    const Json* tools = json_find(*reply, "tools");
    if (tools && tools->is_object()) {
      if (const std::string* failure = json_string_at(*tools, "error")) {
        co_return new_cli_error(4, "toolsNotReady", kToolsFailed + *failure);
      }
    }
    bool tools_ready = tools && tools->is_object() && is_true(json_find(*tools, "ready"));
    if (!tools_ready) {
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
    if (clock.now() - *settings_wait_started > 60s) co_return app_unavailable_error(kNotStarted);
    co_await clock.sleep(250ms);
  }
}

asio::awaitable<Result<AppSession>> connect_app(ProgressSink* sink, Clock* clock) {
  Clock& time = clock ? *clock : steady_clock();
  Result<platform::PipeStream> pipe = co_await open_or_launch_pipe(sink, time);
  if (!pipe) co_return std::move(pipe).error();
  AppSession session(std::move(pipe).value());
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
  RecordResult<Settings> settings = settings_from_value(member ? *member : Json(nullptr));
  if (!settings) co_return app_unavailable_error(kUnreadableSettings);
  co_return std::move(settings).value();
}

asio::awaitable<Result<Settings>> fetch_app_settings(Clock* clock) {
  Result<AppSession> session = co_await connect_app(nullptr, clock);
  if (!session) co_return std::move(session).error();
  // The session closes when it goes out of scope, on success and on failure alike.
  co_return co_await request_settings(*session);
}

}  // namespace vellamora
