// The MCP server's one sender of log lines, against the stand-in app: the order the lines
// arrive in and how many of its connections the app holds at once.

#include <map>
#include <string>
#include <utility>

#include <asio/steady_timer.hpp>

#include "client/connect.h"
#include "client/log_sender.h"
#include "support.h"
#include "testing/mcp_mode.h"

namespace vellamora::testing {
namespace {

using namespace std::chrono_literals;

class AppLogLines : public AppLinkTest {
 protected:
  // Logs lines "line 0", "line 1", ... through one sender at once, and runs until it holds
  // none. `clock` times each line's wait for the app (null: the steady clock).
  void log_lines(int count, Clock* clock = nullptr) {
    run([&]() -> asio::awaitable<void> {
      auto executor = co_await asio::this_coro::executor;
      AppLogSender::SendLine send;
      if (clock) {
        send = [clock](std::string level, std::string message) {
          return send_app_log(std::move(level), std::move(message), clock);
        };
      }
      AppLogSender sender(executor, send);
      for (int i = 0; i < count; ++i) sender.log("info", "line " + std::to_string(i));
      while (sender.held_lines() > 0) {
        asio::steady_timer tick(executor, 5ms);
        co_await tick.async_wait(asio::use_awaitable);
      }
    });
  }

  static Json log_line(int i) { return {{"type", "log"}, {"level", "info"}, {"message", "line " + std::to_string(i)}}; }

  int logs_received() const {
    int count = 0;
    for (const Json& message : received()) count += message.value("type", "") == "log";
    return count;
  }
};

TEST_F(AppLogLines, ArriveInOrderEachOnAConnectionOfItsOwnOneAtATime) {
  start_app(Json::object());
  ScopedMcpMode mcp(true);
  constexpr int kLines = 40;
  log_lines(kLines);
  ASSERT_TRUE(wait_for([this] { return count_events("closed") == kLines; }));
  EXPECT_EQ(count_events("open"), kLines);
  // The app numbers connections as it takes them.
  for (int conn = 1; conn <= kLines; ++conn) {
    SCOPED_TRACE("connection " + std::to_string(conn));
    std::vector<Json> got = received(conn);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], hello_message());
    EXPECT_EQ(got[1], log_line(conn - 1));
  }
#if !defined(_WIN32)
  // Each connection is opened only once the app has read everything on the one before (and
  // ended it): the sender waits for that. A pipe cannot be half closed, so on Windows it
  // waits for the answer to its hello instead, which comes before the app reads the end.
  std::map<int, int> read_on;
  int last_opened = 0;
  for (const Json& entry : log()) {
    if (!entry.contains("conn")) continue;
    const int conn = entry["conn"].get<int>();
    if (entry.value("event", "") == "open") {
      if (last_opened) {
        EXPECT_EQ(read_on[last_opened], 2) << "connection " << conn << " opened while the app was still reading "
                                           << last_opened;
      }
      last_opened = conn;
    } else if (entry.contains("message")) {
      ++read_on[conn];
    }
  }
#endif
}

TEST_F(AppLogLines, AnAppThatNeverEndsItsConnectionsHoldsNoLineUp) {
  // The app takes each connection and reads its lines, but sits a minute on the hello.
  start_app({{"requests", {{"hello", {{"lines", {{{"delayMs", 60000}}}}}}}}});
  VirtualClock clock;
  log_lines(3, &clock);
  ASSERT_TRUE(wait_for([this] { return logs_received() == 3; }));
  for (int conn = 1; conn <= 3; ++conn) EXPECT_EQ(received(conn).back(), log_line(conn - 1));
  // Each line gave up its wait for the app once, and went on.
  EXPECT_EQ(clock.sleeps.size(), 3u);
}

}  // namespace
}  // namespace vellamora::testing
