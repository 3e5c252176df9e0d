#include "platform/stdin_lines.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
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
std::vector<InputLine> read_all(ChunkSource source, std::size_t limit = 64) {
  asio::io_context io;
  std::vector<InputLine> lines;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        InputLines input(io.get_executor(), limit, std::move(source));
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

TEST(InputLines, ManyLinesArriveInOrder) {
  // More lines than the reader queues ahead, so it waits for the runtime on the way.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + "\n";
  std::vector<InputLine> lines = read_all(chunks({text}));
  ASSERT_EQ(lines.size(), 3001u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(lines[i].text, std::to_string(i));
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

}  // namespace
}  // namespace vellamora::platform
