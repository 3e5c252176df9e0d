#include "client/session.h"

#include <array>
#include <cstring>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/json_reader.h"
#include "base/limits.h"
#include "base/utf8.h"
#include "client/app_errors.h"

namespace vellamora {
namespace {

constexpr const char* kLostConnection = "The connection to Vellamora was lost (the app may have quit).";
constexpr const char* kInvalidMessage = "Vellamora sent an invalid message.";

CliError lost_connection() { return app_unavailable_error(kLostConnection); }

// One line without its line feed (and the carriage return before it) as one JSON value.
Result<Json> decode_line(std::string_view line) {
  if (std::optional<Json> value = read_json_text(line)) return std::move(*value);
  // A line that reads is valid UTF-8 throughout; only a failed one needs the check.
  if (!is_valid_utf8(line)) return lost_connection();
  return app_unavailable_error(kInvalidMessage);
}

}  // namespace

// Lines are served from `buffer`; a line that outgrows it is gathered in `partial`.
struct AppSession::Reader {
  static constexpr std::size_t kCapacity = 8192;
  std::array<char, kCapacity> buffer;
  std::size_t begin = 0;  // unread bytes are buffer[begin, end)
  std::size_t end = 0;
  std::string partial;  // the start of the current line, when it did not fit in the buffer
  std::size_t max_line = kMaxLineBytes;
  // TooLong: a line outgrew max_line; what the app says after it is never read.
  enum class State { Open, Ended, Failed, TooLong } state = State::Open;
};

AppSession::AppSession(platform::PipeStream pipe, std::size_t max_line)
    : reader_(std::make_unique<Reader>()), pipe_(std::move(pipe)) {
  reader_->max_line = max_line;
}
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
  if (r.state == Reader::State::TooLong) return Result<Json>(app_unavailable_error(kInvalidMessage));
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
    if (r.partial.size() + (r.end - r.begin) > r.max_line) {
      r.state = Reader::State::TooLong;
      r.partial = std::string();
      r.begin = r.end = 0;
      co_return;
    }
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
    r.state = platform::is_end_of_stream(ec) ? Reader::State::Ended : Reader::State::Failed;
  } else if (n == 0) {
    r.state = Reader::State::Ended;
  }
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
    if (state.cancelled() != asio::cancellation_type::none) co_return lost_connection();
  }
}

asio::awaitable<Result<Json>> exchange_app_message(AppSession& session, Json request) {
  Status sent = co_await send_app_message(session, std::move(request));
  if (!sent) co_return std::move(sent).error();
  co_return co_await read_app_message(session);
}

asio::awaitable<Result<Json>> app_request(AppSession& session, Json request) {
  Result<Json> reply = co_await exchange_app_message(session, std::move(request));
  if (reply && is_error_reply(*reply)) co_return app_error_from_reply(*reply);
  co_return reply;
}

}  // namespace vellamora

