#include "platform/stdin_lines.h"

#include "platform/stream_reads.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include "platform/console.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vellamora::platform {
namespace {

using Kind = InputLine::Kind;

// Hands out the chunks one read at a time, then the end (or a failure).
ChunkSource chunks(std::vector<std::string> pieces, bool fail_at_end = false) {
  auto state = std::make_shared<std::pair<std::vector<std::string>, std::size_t>>(std::move(pieces), 0);
  return [state, fail_at_end](char* data, std::size_t size) -> std::ptrdiff_t {
    auto& [list, at] = *state;
    if (at == list.size()) return fail_at_end ? -1 : 0;
    std::string& piece = list[at];
    std::size_t n = std::min(size, piece.size());
    std::copy_n(piece.data(), n, data);
    piece.erase(0, n);
    if (piece.empty()) ++at;
    return static_cast<std::ptrdiff_t>(n);
  };
}

// Every line up to and including the last one, read on a runtime of its own.
std::vector<InputLine> read_all(ChunkSource source, std::size_t limit = 64, const ThreadMaker& make_reader = {}) {
  asio::io_context io;
  std::vector<InputLine> lines;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        InputLines input(io.get_executor(), limit, std::move(source), make_reader);
        for (;;) {
          lines.push_back(co_await input.next());
          if (lines.back().kind == Kind::End || lines.back().kind == Kind::Failed) {
            // The last word stays.
            InputLine again = co_await input.next();
            EXPECT_EQ(again.kind, lines.back().kind);
            co_return;
          }
        }
      },
      asio::detached);
  io.run();
  return lines;
}

std::string describe(const std::vector<InputLine>& lines) {
  std::string out;
  for (const InputLine& line : lines) {
    switch (line.kind) {
      case Kind::Line: out += "[" + line.text + "]"; break;
      case Kind::TooLong: out += "<too long>"; break;
      case Kind::End: out += "<end>"; break;
      case Kind::Failed: out += "<failed>"; break;
    }
  }
  return out;
}

TEST(InputLines, SplitsLinesWhateverTheChunks) {
  struct Case {
    std::vector<std::string> chunks;
    std::string lines;
  } cases[] = {
      {{}, "<end>"},
      {{"a\nb\n"}, "[a][b]<end>"},
      {{"a", "b\nc", "\n"}, "[ab][c]<end>"},
      {{"crlf\r\n", "only\r\r\n"}, "[crlf][only\r]<end>"},
      {{"\n\n"}, "[][]<end>"},
      {{"inner\rcarriage\n"}, "[inner\rcarriage]<end>"},
      // A last line without its line feed is still a line, as it is.
      {{"last\r"}, "[last\r]<end>"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(read_all(chunks(c.chunks))), c.lines);
}

TEST(InputLines, SkipsOverLongLinesAndReadsOn) {
  const std::string long_line(20, 'x');
  EXPECT_EQ(describe(read_all(chunks({"ok\n" + long_line + "\nafter\n"}), 10)), "[ok]<too long>[after]<end>");
  // The limit is on the line's bytes; one of exactly that length is kept.
  EXPECT_EQ(describe(read_all(chunks({"0123456789\n"}), 10)), "[0123456789]<end>");
  EXPECT_EQ(describe(read_all(chunks({"01234", "567890", "12\n", "z\n"}), 10)), "<too long>[z]<end>");
  EXPECT_EQ(describe(read_all(chunks({long_line}), 10)), "<too long><end>");
}

TEST(InputLines, ReadFailureEndsTheLines) {
  EXPECT_EQ(describe(read_all(chunks({"a\nhalf"}, true))), "[a]<failed>");
}

// Throws `failures` errors of `code` first, then makes the reader thread.
ThreadMaker flaky_maker(int failures, std::errc code, int& tries) {
  return [failures, code, &tries](std::function<void()> body) {
    if (tries++ < failures) throw std::system_error(std::make_error_code(code));
    return std::thread(std::move(body));
  };
}

TEST(InputLines, AReaderThreadShortForAMomentStillReads) {
  int tries = 0;
  ThreadMaker maker = flaky_maker(2, std::errc::resource_unavailable_try_again, tries);
  EXPECT_EQ(describe(read_all(chunks({"a\nb\n"}), 64, maker)), "[a][b]<end>");
  EXPECT_EQ(tries, 3);
}

TEST(InputLines, NoReaderThreadReadsAsAFailedInput) {
  int tries = 0;
  EXPECT_EQ(describe(read_all(chunks({"a\n"}), 64, flaky_maker(1000, std::errc::operation_not_permitted, tries))),
            "<failed>");
  EXPECT_EQ(tries, 1);
}

TEST(InputLines, ManyLinesArriveInOrder) {
  // More lines than the reader queues ahead, so it waits for the runtime on the way.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + "\n";
  std::vector<InputLine> lines = read_all(chunks({text}));
  ASSERT_EQ(lines.size(), 3001u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(lines[i].text, std::to_string(i));
}

// The system's reads as scripted: "" is a read of no bytes, "<end>" the writer gone, "<fail>"
// a failure; nothing left reads as the writer gone.
RawReader scripted(std::vector<std::string> reads) {
  auto state = std::make_shared<std::pair<std::vector<std::string>, std::size_t>>(std::move(reads), 0);
  return [state](char* data, std::size_t size) -> RawRead {
    auto& [list, at] = *state;
    if (at == list.size() || list[at] == "<end>") return {RawRead::Kind::End};
    if (list[at] == "<fail>") return {RawRead::Kind::Failed, 0, 5};
    std::string& piece = list[at];
    std::size_t n = std::min(size, piece.size());
    std::copy_n(piece.data(), n, data);
    piece.erase(0, n);
    if (piece.empty()) ++at;
    return {RawRead::Kind::Bytes, n};
  };
}

ChunkSource chunks_of(StreamKind kind, RawReader read) {
  return [kind, read = std::move(read)](char* data, std::size_t size) { return read_chunk(kind, read, data, size); };
}

// On a pipe a read of no bytes is a client's zero-length write, not the end.
TEST(StreamReads, LinesOfAPipeEndOnlyWhenItsWriterCloses) {
  const std::vector<std::string> reads = {"", "a\n", "", "", "b", "", "\nc", "<end>", "after"};
  EXPECT_EQ(describe(read_all(chunks_of(StreamKind::Pipe, scripted(reads)))), "[a][b][c]<end>");
  // A file or a console ends at its first read of no bytes.
  EXPECT_EQ(describe(read_all(chunks_of(StreamKind::Other, scripted(reads)))), "<end>");
  EXPECT_EQ(describe(read_all(chunks_of(StreamKind::Other, scripted({"a\n", "", "b\n"})))), "[a]<end>");
  EXPECT_EQ(describe(read_all(chunks_of(StreamKind::Pipe, scripted({"a\n", "", "<fail>"})))), "[a]<failed>");
}

TEST(StreamReads, WholeDocumentOfAPipeEndsOnlyWhenItsWriterCloses) {
  struct Case {
    StreamKind kind;
    std::vector<std::string> reads;
    std::size_t limit;
    const char* text;  // null: too large
  } cases[] = {
      {StreamKind::Pipe, {"", "{\"a\":", "", "1}", "", "<end>", "more"}, 100, "{\"a\":1}"},
      {StreamKind::Pipe, {"", ""}, 100, ""},
      {StreamKind::Other, {"{\"a\":", "", "1}"}, 100, "{\"a\":"},
      {StreamKind::Other, {"", "1"}, 100, ""},
      // The limit holds across reads of no bytes.
      {StreamKind::Pipe, {"12345", "", "6"}, 5, nullptr},
      {StreamKind::Pipe, {"12345", "", "<end>"}, 5, "12345"},
  };
  for (const Case& c : cases) {
    Result<std::string, ReadFailure> got = read_to_end(c.kind, scripted(c.reads), c.limit);
    if (!c.text) {
      ASSERT_FALSE(got.ok());
      EXPECT_TRUE(got.error().too_large);
      continue;
    }
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, c.text);
  }
  Result<std::string, ReadFailure> failed = read_to_end(StreamKind::Pipe, scripted({"{", "", "<fail>"}), 100);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(failed.error().too_large);
  EXPECT_EQ(failed.error().error, 5u);
}

#if !defined(_WIN32)
// Standard input left non-blocking by another process has nothing to read at times; that is
// no failure: the reader waits for the client's next line.
TEST(StdinChunks, NonBlockingInputIsWaitedFor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  ::close(fds[0]);
  std::thread writer([out = fds[1]] {
    // Most likely the reader has found nothing to read by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!::write(out, "late\n", 5);
    ::close(out);
  });
  std::vector<InputLine> lines = read_all(read_stdin_chunk);
  writer.join();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(describe(lines), "[late]<end>");
}
#endif

#if defined(_WIN32)
// Standard input on an anonymous pipe ends when its writer closes it, for lines and for a
// whole document alike.
TEST(StdinChunks, APipeEndsWhenItsWriterCloses) {
  for (bool whole : {false, true}) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(write_end, "a\nb", 3, &written, nullptr));
    ::CloseHandle(write_end);
    HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, read_end);
    if (whole) {
      auto text = read_all_stdin(100);
      ASSERT_TRUE(text.ok()) << text.error().text;
      EXPECT_EQ(*text, "a\nb");
    } else {
      EXPECT_EQ(describe(read_all(read_stdin_chunk)), "[a][b]<end>");
    }
    ::SetStdHandle(STD_INPUT_HANDLE, saved);
    ::CloseHandle(read_end);
  }
}
#endif

}  // namespace
}  // namespace vellamora::platform
