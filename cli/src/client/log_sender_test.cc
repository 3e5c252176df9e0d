#include "client/log_sender.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "base/limits.h"

namespace vellamora {
namespace {

// Stands in for the app: keeps what each send was given, how many ran at once, and lets a
// send take a few turns of the runtime (or wait for the gate) before it is over.
struct FakeApp {
  explicit FakeApp(asio::io_context& io) : io(io) {}

  std::vector<std::pair<std::string, std::string>> begun;  // level, message
  std::size_t finished = 0;
  int running = 0;
  int most_running = 0;
  int turns = 3;
  asio::io_context& io;
  // Once made, every send waits at it until it is opened.
  std::optional<asio::steady_timer> gate;
  // Messages whose send throws once it has begun.
  std::vector<std::string> failing;

  void close_gate() { gate.emplace(io, asio::steady_timer::time_point::max()); }
  void open_gate() { gate->expires_at(asio::steady_timer::time_point::min()); }

  AppLogSender::SendLine send() {
    return [this](std::string level, std::string message) { return take(this, std::move(level), std::move(message)); };
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& [level, message] : begun) out.push_back(message);
    return out;
  }

 private:
  static asio::awaitable<void> take(FakeApp* app, std::string level, std::string message) {
    app->begun.emplace_back(level, message);
    app->most_running = std::max(app->most_running, ++app->running);
    struct Over {
      FakeApp* app;
      ~Over() {
        --app->running;
        ++app->finished;
      }
    } over{app};
    auto executor = co_await asio::this_coro::executor;
    for (int i = 0; i < app->turns; ++i) co_await asio::post(executor, asio::use_awaitable);
    if (app->gate) {
      asio::error_code ignored;
      co_await app->gate->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    if (std::find(app->failing.begin(), app->failing.end(), message) != app->failing.end()) {
      throw std::runtime_error("the app went away");
    }
  }
};

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

TEST(AppLogSender, SendsEveryLineInOrderOneAtATime) {
  asio::io_context io;
  FakeApp app(io);
  AppLogSender sender(io.get_executor(), app.send());
  // Lines from several tasks at once, some while a line is being sent, then a second burst
  // after the queue ran empty and its task ended (run() returns only then).
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 20; ++i) {
      sender.log("info", "line " + std::to_string(i));
      if (i % 3 == 0) co_await asio::post(io, asio::use_awaitable);
    }
  }, asio::detached);
  io.run();
  EXPECT_EQ(app.messages(), numbered(0, 20));
  EXPECT_EQ(sender.held_lines(), 0u);
  EXPECT_EQ(sender.held_bytes(), 0u);

  for (int i = 20; i < 25; ++i) sender.log("warn", "line " + std::to_string(i));
  io.restart();
  io.run();
  EXPECT_EQ(app.messages(), numbered(0, 25));
  EXPECT_EQ(app.most_running, 1);
  EXPECT_EQ(app.finished, 25u);
  EXPECT_EQ(app.begun.front().first, "info");
  EXPECT_EQ(app.begun.back().first, "warn");
}

TEST(AppLogSender, DropsTheLinesThatFindTheQueueFull) {
  struct Case {
    const char* name;
    std::size_t lines;
    std::size_t message_bytes;  // with the level "info", 4 bytes more a line
    std::size_t kept;
  };
  const std::size_t mib = kMaxQueuedLogBytes;
  const Case cases[] = {
      {"the line count", kMaxQueuedLogLines + 3, 10, kMaxQueuedLogLines},
      // 0, 300, 600 and 900 KiB held let a line in; 1,200 KiB does not.
      {"the bytes", 5, 300 * 1024, 4},
      {"the bytes, exactly filled", 17, mib / 16 - 4, 16},
      // A line is measured against what is held before it, so one larger than the bound
      // still goes when nothing else waits.
      {"one line larger than the bytes", 2, 2 * mib, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    FakeApp app(io);
    AppLogSender sender(io.get_executor(), app.send());
    // Queued before the runtime runs, so none is sent yet.
    for (std::size_t i = 0; i < c.lines; ++i) sender.log("info", std::to_string(i) + std::string(c.message_bytes, 'x'));
    EXPECT_EQ(sender.held_lines(), c.kept);
    io.run();
    ASSERT_EQ(app.begun.size(), c.kept);
    for (std::size_t i = 0; i < c.kept; ++i) {
      EXPECT_EQ(app.begun[i].second, std::to_string(i) + std::string(c.message_bytes, 'x'));
    }
    // Once sent, the room is there again.
    sender.log("info", "after");
    io.restart();
    io.run();
    EXPECT_EQ(app.begun.back().second, "after");
  }
}

TEST(AppLogSender, TheLineBeingSentCountsAgainstTheQueue) {
  asio::io_context io;
  FakeApp app(io);
  app.close_gate();
  AppLogSender sender(io.get_executor(), app.send());
  sender.log("info", "first");
  io.run_one();  // the first line is taken and its send begins
  ASSERT_EQ(app.begun.size(), 1u);
  for (std::size_t i = 1; i <= kMaxQueuedLogLines; ++i) sender.log("info", "line " + std::to_string(i));
  EXPECT_EQ(sender.held_lines(), kMaxQueuedLogLines);
  app.open_gate();
  io.run();
  std::vector<std::string> want = {"first"};
  for (std::string& line : numbered(1, static_cast<int>(kMaxQueuedLogLines))) want.push_back(std::move(line));
  EXPECT_EQ(app.messages(), want);
  EXPECT_EQ(app.most_running, 1);
}

TEST(AppLogSender, AFailedLineCostsOnlyItself) {
  asio::io_context io;
  FakeApp app(io);
  app.failing = {"line 1", "line 3"};
  AppLogSender sender(io.get_executor(), app.send());
  for (const std::string& line : numbered(0, 5)) sender.log("info", line);
  io.run();
  EXPECT_EQ(app.messages(), numbered(0, 5));
  EXPECT_EQ(app.finished, 5u);
  EXPECT_EQ(sender.held_lines(), 0u);
  sender.log("info", "line 5");
  io.restart();
  io.run();
  EXPECT_EQ(app.messages(), numbered(0, 6));
}

TEST(AppLogSender, ItsEndDropsWhatWaitsAndLetsTheRuntimeEnd) {
  asio::io_context io;
  FakeApp app(io);
  app.close_gate();
  {
    AppLogSender sender(io.get_executor(), app.send());
    for (const std::string& line : numbered(0, 5)) sender.log("info", line);
    io.run_one();
    ASSERT_EQ(app.begun.size(), 1u);
  }
  app.open_gate();
  io.run();  // returns: nothing is left running for the sender
  EXPECT_EQ(app.messages(), numbered(0, 1));
  EXPECT_EQ(app.finished, 1u);
}

TEST(AppLogSender, ARuntimeGoneWithLinesQueuedFreesThem) {
  // As when the server's process ends mid-send: the runtime goes with the send waiting.
  auto io = std::make_unique<asio::io_context>();
  FakeApp app(*io);
  app.turns = 1000;
  auto sender = std::make_unique<AppLogSender>(io->get_executor(), app.send());
  for (const std::string& line : numbered(0, 5)) sender->log("info", line);
  io->run_one();
  ASSERT_EQ(app.begun.size(), 1u);
  sender.reset();
  io.reset();
  // The waiting send was unwound with the runtime, and nothing else began.
  EXPECT_EQ(app.finished, 1u);
  EXPECT_EQ(app.begun.size(), 1u);
}

}  // namespace
}  // namespace vellamora
