#include "client/session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/limits.h"
#include "client/app_errors.h"
#include "client/app_line.h"
#include "platform/memory.h"

namespace vellamora {
namespace {

CliError lost_connection() { return lost_connection_error(); }

std::size_t grown_capacity(std::size_t needed, std::size_t capacity) {
  return std::max<std::size_t>({needed, capacity * 2, 64 * 1024});
}

// The start of a line that outgrew the read buffer. Its block grows by moving pages, not by
// copying bytes, and is backed by large pages where the system allows, so a reply of many
// megabytes is gathered at about the cost of receiving it.
class LineBuffer {
 public:
  explicit LineBuffer(ByteBudget& budget) : budget_(&budget) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { release(); }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(data_, size_); }

  void append(const char* bytes, std::size_t count) {
    if (count == 0) return;
    std::memcpy(room(count), bytes, count);
    size_ += count;
  }
  // Room for `count` more bytes after the end, for a read straight into the buffer; `added`
  // says how many of them were written.
  char* room(std::size_t count) {
    if (count > capacity_ - size_) grow(size_ + count);
    return data_ + size_;
  }
  // Makes room for `count` more bytes at once, when what that allocates fits in the budget;
  // false (nothing allocated) when it does not.
  bool reserve_more(std::size_t count) {
    if (count <= capacity_ - size_) return true;
    if (!budget_->may_hold(grown_capacity(size_ + count, capacity_) - capacity_)) return false;
    grow(size_ + count);
    return true;
  }
  void added(std::size_t count) { size_ += count; }
  void truncate(std::size_t size) { size_ = size; }
  void clear() { size_ = 0; }
  // Gives the memory back too.
  void release() {
    platform::free_block(data_, capacity_);
    budget_->give_back(capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  std::size_t capacity() const { return capacity_; }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = grown_capacity(needed, capacity_);
    void* grown = platform::grow_block(data_, capacity_, capacity);
    if (!grown) throw std::bad_alloc();
    budget_->take(capacity - capacity_);
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }

  ByteBudget* budget_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

// Lines are served from `buffer`, read into kCapacity bytes at a time; a line that outgrows
// that is gathered in `partial`, in larger reads, and what came after its end goes back to the
// buffer, which has room for a whole such read.
struct AppSession::Reader {
  explicit Reader(ByteBudget& budget) : partial(budget) {}
  static constexpr std::size_t kCapacity = 8192;
  static constexpr std::size_t kLongLineRead = 64 * 1024;
  std::array<char, kLongLineRead> buffer;
  std::size_t begin = 0;  // unread bytes are buffer[begin, end)
  std::size_t end = 0;
  // The start of the current line, when it did not fit in the buffer; it is then read into
  // directly, so a long line is copied once, by the read.
  LineBuffer partial;
  bool partial_whole = false;  // `partial` holds a whole line, not yet handed out
  bool served_partial = false;  // the last line handed out lives in `partial`
  std::size_t max_line = kMaxLineBytes;
  // TooLong: a line outgrew max_line; what the app says after it is never read.
  enum class State { Open, Ended, Failed, TooLong } state = State::Open;

  // What a read that brought `n` bytes says of the stream.
  void note_read_end(const asio::error_code& ec, std::size_t n) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      state = platform::is_end_of_stream(ec) ? State::Ended : State::Failed;
    } else if (n == 0) {
      state = State::Ended;
    }
  }
};

AppSession::AppSession(platform::PipeStream pipe, std::size_t max_line)
    : AppSession(std::move(pipe), nullptr, AppTurn(), max_line) {}

AppSession::AppSession(platform::PipeStream pipe, ByteBudget* budget, AppTurn turn, std::size_t max_line)
    : turn_(std::move(turn)),
      own_budget_(budget ? nullptr : std::make_unique<ByteBudget>(kMaxBufferedAppLineBytes)),
      reader_(std::make_unique<Reader>(budget ? *budget : *own_budget_)),
      pipe_(std::move(pipe)) {
  reader_->max_line = max_line;
}

AppSession::AppSession(AppSession&& other) noexcept = default;
AppSession& AppSession::operator=(AppSession&& other) noexcept = default;
AppSession::~AppSession() = default;

namespace {

// The line handed out last is no longer needed once the reader moves on.
void release_served_line(LineBuffer& partial, bool& served) {
  if (!served) return;
  served = false;
  // One huge line should not pin its memory for the rest of the session.
  if (partial.capacity() > (std::size_t{1} << 20)) {
    partial.release();
  } else {
    partial.clear();
  }
}

}  // namespace

std::optional<Result<std::string_view>> AppSession::try_read_line() {
  Reader& r = *reader_;
  release_served_line(r.partial, r.served_partial);
  if (r.partial_whole) {
    r.partial_whole = false;
    r.served_partial = true;
    std::string_view line = r.partial.view();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return Result<std::string_view>(line);
  }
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
        line = r.partial.view();
        r.served_partial = true;
      }
      r.begin = at + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return Result<std::string_view>(line);
    }
  }
  if (r.state == Reader::State::Open) return std::nullopt;
  if (r.state == Reader::State::TooLong) return Result<std::string_view>(invalid_message_error());
  if (r.state == Reader::State::Ended && (!r.partial.empty() || r.begin < r.end)) {
    // The last line may lack its line feed; it keeps every byte, a final carriage return too.
    r.partial.append(data + r.begin, r.end - r.begin);
    r.begin = r.end = 0;
    r.served_partial = true;
    return Result<std::string_view>(r.partial.view());
  }
  return Result<std::string_view>(lost_connection());
}

std::optional<Result<Json>> AppSession::try_read_buffered() {
  std::optional<Result<std::string_view>> line = try_read_line();
  if (!line) return std::nullopt;
  if (!*line) return Result<Json>(std::move(*line).error());
  return decode_app_line(**line);
}

asio::awaitable<void> AppSession::wait_for_data() {
  Reader& r = *reader_;
  release_served_line(r.partial, r.served_partial);
  if (r.state != Reader::State::Open) co_return;
  // A whole line is here already: reading on would move it into `partial`, where no line
  // end is looked for.
  if (r.partial_whole) co_return;
  if (r.begin < r.end && std::memchr(r.buffer.data() + r.begin, '\n', r.end - r.begin)) co_return;
  // Cancelled before the read began (a race already lost): a read started now would not be.
  asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() != asio::cancellation_type::none) co_return;
  // Room for the next read: a long line moves on into `partial`, a short one to the front.
  if (!r.partial.empty() || r.end - r.begin >= Reader::kCapacity) {
    std::size_t want = std::min(Reader::kLongLineRead, r.max_line + Reader::kCapacity - r.partial.size());
    // One growth for the bytes moved over and the read, so the budget approves what is allocated.
    if (r.partial.size() + (r.end - r.begin) > r.max_line || !r.partial.reserve_more(r.end - r.begin + want)) {
      r.state = Reader::State::TooLong;
      r.partial.release();
      r.begin = r.end = 0;
      co_return;
    }
    r.partial.append(r.buffer.data() + r.begin, r.end - r.begin);
    r.begin = r.end = 0;
    // Larger reads than into the buffer, so a long line takes fewer of them, but none that
    // could take a line further past the limit than a read into the buffer could.
    want = std::min(Reader::kLongLineRead, r.max_line + Reader::kCapacity - r.partial.size());
    std::size_t scanned = r.partial.size();
    auto [ec, n] = co_await pipe_.async_read_some(asio::buffer(r.partial.room(want), want),
                                                  asio::experimental::as_tuple(asio::use_awaitable));
    // Counted before anything else, so bytes of a read that was abandoned are kept.
    r.partial.added(n);
    if (const void* found = std::memchr(r.partial.view().data() + scanned, '\n', n)) {
      // The line ends here: what follows it goes back to the buffer.
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - r.partial.view().data());
      std::size_t rest = r.partial.size() - at - 1;
      std::memcpy(r.buffer.data(), r.partial.view().data() + at + 1, rest);
      r.end = rest;
      r.partial.truncate(at);
      r.partial_whole = true;
    }
    r.note_read_end(ec, n);
    co_return;
  }
  if (r.begin > 0) {
    std::memmove(r.buffer.data(), r.buffer.data() + r.begin, r.end - r.begin);
    r.end -= r.begin;
    r.begin = 0;
  }
  auto [ec, n] = co_await pipe_.async_read_some(asio::buffer(r.buffer.data() + r.end, Reader::kCapacity - r.end),
                                                asio::experimental::as_tuple(asio::use_awaitable));
  // Counted before anything else, so bytes of a read that was abandoned are kept.
  r.end += n;
  r.note_read_end(ec, n);
}

asio::awaitable<Status> send_app_message(AppSession& session, Json message) {
  // A request may carry a document or a client's arguments.
  OwnedJson owned(std::move(message));
  std::string text = json_compact(owned);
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

asio::awaitable<Result<std::string_view>> read_app_line(AppSession& session) {
  for (;;) {
    if (std::optional<Result<std::string_view>> line = session.try_read_line()) co_return std::move(*line);
    co_await session.wait_for_data();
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

