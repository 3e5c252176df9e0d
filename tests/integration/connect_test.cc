// connect_app and the settings requests against the stand-in app: its waits, its limits and
// every way it fails.

#include "app.h"
#include "client/connect.h"
#include "client/session.h"
#include "platform/files.h"
#include "support.h"
#include "testing/mcp_mode.h"

#include <functional>
#include <utility>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace vellamora::testing {
namespace {

using namespace std::chrono_literals;

// Members are copied in after "type", so they follow it in the text, and a member named "type"
// would replace it.
Json hello_reply(const Json& members) {
  Json reply = {{"type", "hello"}};
  for (auto& [key, value] : members.items()) reply[key] = value;
  return reply;
}

// The reply that ends the handshake with success: protocol 3 as an integer, and both flags the
// boolean true. The two below differ from it in one flag each, so that a test can slow down one
// stage alone.
const Json kReady = hello_reply({{"protocol", 3}, {"tools", {{"ready", true}}}, {"settingsReady", true}});
// Makes connect_app greet again after 500 ms.
const Json kToolsNotReady = hello_reply({{"protocol", 3}, {"tools", {{"ready", false}}}, {"settingsReady", true}});
// Makes connect_app greet again after 250 ms, and starts the 60 s limit on the settings.
const Json kSettingsNotReady = hello_reply({{"protocol", 3}, {"tools", {{"ready", true}}}, {"settingsReady", false}});

// A scenario whose hello replies come in this order, the last one repeating.
Json hello_sequence(const std::vector<std::pair<int, Json>>& replies) {
  Json entries = Json::array();
  // "repeat" is how many greetings get this reply before the next entry takes over. As the last
  // one goes on repeating, a list of one entry answers an endless handshake.
  for (const auto& [repeat, reply] : replies) entries.push_back({{"repeat", repeat}, {"reply", reply}});
  return {{"requests", {{"hello", entries}}}};
}

// Puts code, exit code and message into one text, such as "notReady 4 Vellamora is busy.", so that
// a single comparison covers all three.
std::string error_text(const CliError& error) {
  return std::string(error.code) + " " + std::to_string(error.exit_code) + " " + error.message;
}

// Tests with a VirtualClock or a PipeLaterClock check exact waits, as time there moves only when
// connect_app sleeps. Tests without one run in real time and check only the outcome. In the sink,
// the flag false stands for "the app is being started" and true for "the app is running but slow
// to get ready".
class Connect : public AppLinkTest {};

TEST_F(Connect, ReadyAppTakesOneOpenAndOneGreeting) {
  start_app(Json::object());
  RecordingSink sink;
  run([&]() -> asio::awaitable<void> {
    // The session ends with the coroutine, which closes the connection and gives the "closed"
    // event awaited below.
    Result<AppSession> session = co_await connect_app(&sink);
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error().message);
  });
  // An app that is ready at once gives the user no notice.
  EXPECT_TRUE(sink.starting_flags.empty());
  ASSERT_TRUE(wait_for([this] { return count_events("closed") == 1; }));
  std::vector<std::string> lines = received_text();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"({"type":"hello","client":"cli"})");
  EXPECT_EQ(count_events("start"), 1);  // the test's own start only
}

TEST_F(Connect, GreetingNamesTheMcpClientInMcpMode) {
  start_app(Json::object());
  testing::ScopedMcpMode mcp(true);
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app();
    EXPECT_TRUE(session.ok());
  });
  ASSERT_TRUE(wait_for([this] { return !received().empty(); }));
  EXPECT_EQ(received()[0]["client"], "mcp");
}

// Each of these replies must end connect_app at once. The order of its tests shows in the table:
// an error reply, then the protocol, then a text under "tools"."error", which counts even when
// "ready" is true or the text is empty.
TEST_F(Connect, HelloRepliesThatEndTheHandshake) {
  const std::string version = "appUnavailable 4 The running Vellamora app is a different version. Quit Vellamora, then try again.";
  struct Case {
    Json reply;
    std::string error;
  };
  // The protocol must be the integer 3: 3.0 and "3" are refused like 2. Of the two error replies,
  // "notReady" keeps its code, while a code the client does not know becomes "appUnavailable".
  const std::vector<Case> cases = {
      {hello_reply({{"protocol", 2}, {"tools", {{"ready", true}}}, {"settingsReady", true}}), version},
      {hello_reply({{"protocol", 3.0}, {"tools", {{"ready", true}}}, {"settingsReady", true}}), version},
      {hello_reply({{"protocol", "3"}, {"tools", {{"ready", true}}}, {"settingsReady", true}}), version},
      {hello_reply({{"tools", {{"ready", true}}}, {"settingsReady", true}}), version},
      {Json::array({3}), version},
      // The protocol is tested before the tools.
      {hello_reply({{"protocol", 2}, {"tools", {{"error", "ffmpeg is missing"}}}}), version},
      {hello_reply({{"protocol", 3}, {"tools", {{"error", "ffmpeg is missing"}}}}),
       "toolsNotReady 4 Vellamora could not prepare its compression tools: ffmpeg is missing"},
      {hello_reply({{"protocol", 3}, {"tools", {{"error", ""}}}}),
       "toolsNotReady 4 Vellamora could not prepare its compression tools: "},
      {hello_reply({{"protocol", 3}, {"tools", {{"error", "late"}, {"ready", true}}}, {"settingsReady", true}}),
       "toolsNotReady 4 Vellamora could not prepare its compression tools: late"},
      {{{"type", "error"}, {"code", "notReady"}, {"message", "Vellamora is busy."}}, "notReady 4 Vellamora is busy."},
      {{{"type", "error"}, {"code", "somethingElse"}, {"message", "Odd."}}, "appUnavailable 4 Odd."},
  };
  std::vector<std::pair<int, Json>> sequence;
  // One entry per case, in order, so the nth call of connect_app meets the nth case as long as it
  // greets just once.
  for (const Case& c : cases) sequence.emplace_back(1, c.reply);
  start_app(hello_sequence(sequence));
  run([&]() -> asio::awaitable<void> {
    for (const Case& c : cases) {
      Result<AppSession> session = co_await connect_app();
      CO_ASSERT(!session.ok());
      EXPECT_EQ(error_text(session.error()), c.error) << json_compact(c.reply);
    }
  });
  // Each failure came from a single greeting: nothing was retried.
  EXPECT_EQ(received().size(), cases.size());
}

TEST_F(Connect, LostConnectionAndInvalidMessageDuringTheHandshake) {
  // The first greeting is answered by closing the connection, the second by a complete line that
  // is not JSON. The second call reaches the second entry only if the first did not greet again
  // after the loss.
  Json scenario = {{"requests",
                    {{"hello", Json::array({{{"lines", {{{"close", true}}}}}, {{"lines", {{{"raw", "hello\n"}}}}}})}}}};
  start_app(scenario);
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> lost = co_await connect_app();
    CO_ASSERT(!lost.ok());
    EXPECT_EQ(error_text(lost.error()), "appUnavailable 4 The connection to Vellamora was lost (the app may have quit).");
    Result<AppSession> invalid = co_await connect_app();
    CO_ASSERT(!invalid.ok());
    EXPECT_EQ(error_text(invalid.error()), "appUnavailable 4 Vellamora sent an invalid message.");
  });
}

TEST_F(Connect, ToolsNotReadyMeansGreetingEvery500msWithOneNoticeAfter2s) {
  // Replies at 0, 0.5, 1.0, 1.5, 2.0 and 2.5 s say "not ready"; the one at exactly 2 s
  // gives no notice, the one at 2.5 s does.
  start_app(hello_sequence({{6, kToolsNotReady}, {1, kReady}}));
  // The sink reads the same clock, so the time of a notice can be compared with the start to the
  // millisecond.
  VirtualClock clock;
  RecordingSink sink(&clock);
  Clock::time_point start = clock.now();
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    EXPECT_TRUE(session.ok());
  });
  // Has to stop the test on failure, as times[0] below exists only if a notice was recorded.
  ASSERT_EQ(sink.starting_flags, std::vector<bool>{true});
  EXPECT_EQ(sink.times[0] - start, 2500ms);
  // Six replies say "not ready" and each costs one sleep of 500 ms. The seventh greeting, at 3.0
  // s, is answered with ready.
  EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>(6, 500ms));
  EXPECT_EQ(received().size(), 7u);
}

TEST_F(Connect, HelloRepliesThatMeanWait) {
  // Anything but the boolean true under "tools"."ready" means the tools are not ready, and
  // anything but a text under "tools"."error" is no failure; the same for "settingsReady".
  const std::vector<std::pair<int, Json>> replies = {
      {1, hello_reply({{"protocol", 3}, {"settingsReady", true}})},
      {1, hello_reply({{"protocol", 3}, {"tools", true}, {"settingsReady", true}})},
      {1, hello_reply({{"protocol", 3}, {"tools", {{"ready", "true"}}}, {"settingsReady", true}})},
      {1, hello_reply({{"protocol", 3}, {"tools", {{"ready", 1}}}, {"settingsReady", true}})},
      {1, hello_reply({{"protocol", 3}, {"tools", {{"error", nullptr}, {"ready", false}}}, {"settingsReady", true}})},
      {1, hello_reply({{"protocol", 3}, {"tools", {{"error", 5}, {"ready", nullptr}}}, {"settingsReady", true}})},
      {1, hello_reply({{"protocol", 3}, {"tools", {{"ready", true}}}, {"settingsReady", "true"}})},
      {1, hello_reply({{"protocol", 3}, {"tools", {{"ready", true}}}})},
      {1, kReady},
  };
  start_app(hello_sequence(replies));
  VirtualClock clock;
  RecordingSink sink(&clock);
  Clock::time_point start = clock.now();
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error().message);
  });
  // The first six replies fail on the tools and cost 500 ms each, the next two fail on the
  // settings and cost 250 ms each. The sixth comes at 2.5 s, the first one past 2 s, and gives the
  // notice. A reply added to the table changes these counts.
  std::vector<Clock::duration> expected(6, 500ms);
  expected.insert(expected.end(), 2, 250ms);
  EXPECT_EQ(clock.sleeps, expected);
  ASSERT_EQ(sink.starting_flags, std::vector<bool>{true});
  EXPECT_EQ(sink.times[0] - start, 2500ms);
  EXPECT_EQ(received().size(), replies.size());
}

// Virtual time that also starts the app's pipe once the open wait has gone on for `after`.
class PipeLaterClock final : public Clock {
 public:
  // The time runs from construction, and as only sleep() moves it, `after` is the total slept and
  // no real time.
  PipeLaterClock(Clock::duration after, std::function<void()> serve) : after_(after), serve_(std::move(serve)) {}
  time_point now() override { return now_; }
  // Time has moved before `serve` is called, and `serve` has finished before the sleep ends, so
  // the next open of the caller already finds the change. With 250 ms sleeps and an `after` of 2
  // s, that is the ninth open.
  asio::awaitable<void> sleep(duration length) override {
    sleeps.push_back(length);
    now_ += length;
    // serve_ is emptied before the call, so the function runs once even though later sleeps pass
    // the same test.
    if (serve_ && now_ - start_ >= after_) std::exchange(serve_, nullptr)();
    // Going through the executor once lets other handlers run, as a real sleep would, without
    // spending real time.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
  std::vector<duration> sleeps;

 private:
  // Must be declared before now_, which is initialized from it. An hour past the epoch, it also
  // differs from a default time_point.
  time_point start_ = time_point{} + std::chrono::hours(1);
  time_point now_ = start_;
  Clock::duration after_;
  std::function<void()> serve_;
};

TEST_F(Connect, SlowStartNoticeCountsFromTheHandshakeNotFromTheStart) {
  // The program the command line starts never serves the pipe; 5 s later a second app does,
  // whose tools are ready at its third greeting (1 s into the handshake).
  let_command_line_start_app({{"pipe", false}});
  // The scenario can be replaced only after the first app has read its own, hence the wait in real
  // time inside a virtual sleep. A failed ASSERT here leaves just this lambda: the second app is
  // then not started and connect_app runs into its deadline.
  PipeLaterClock clock(5s, [this] {
    // The first app has read its scenario once it has logged its start.
    ASSERT_TRUE(wait_for([this] { return count_events("start") == 1; }));
    start_app(hello_sequence({{2, kToolsNotReady}, {1, kReady}}));
  });
  RecordingSink sink(&clock);
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error().message);
  });
  // 6 s pass in total, 5 s of waiting for the pipe and 1 s of handshake. Counted from the start,
  // the limit of 2 s would be exceeded and a true would follow the false.
  EXPECT_EQ(sink.starting_flags, std::vector<bool>{false});
  // 20 sleeps of 250 ms make up the 5 s without a pipe, and two of 500 ms follow the two replies
  // with unready tools.
  std::vector<Clock::duration> expected(20, 250ms);
  expected.insert(expected.end(), 2, 500ms);
  EXPECT_EQ(clock.sleeps, expected);
  // The failed opens in between do not start the app again.
  EXPECT_EQ(background_starts(), 1);
}

TEST_F(Connect, NoNoticeWhenOnlyTheSettingsAreSlow) {
  start_app(hello_sequence({{20, kSettingsNotReady}, {1, kReady}}));
  VirtualClock clock;
  RecordingSink sink(&clock);
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    EXPECT_TRUE(session.ok());
  });
  // 20 sleeps of 250 ms are 5 s, well past the 2 s after which unready tools would have given a
  // notice.
  EXPECT_TRUE(sink.starting_flags.empty());
  EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>(20, 250ms));
}

TEST_F(Connect, SettingsNotReadyForMoreThan60sFails) {
  start_app(hello_sequence({{1, kSettingsNotReady}}));
  VirtualClock clock;
  run([&]() -> asio::awaitable<void> {
    // The sink may be null, in which case no notice is given.
    Result<AppSession> session = co_await connect_app(nullptr, &clock);
    CO_ASSERT(!session.ok());
    EXPECT_EQ(error_text(session.error()),
              "appUnavailable 4 Vellamora did not finish starting. Open Vellamora once, then try again.");
  });
  // The reply at exactly 60 s is still waited on; the one at 60.25 s fails.
  EXPECT_EQ(clock.elapsed(), 60250ms);
  // Greetings at 0, 0.25 and so on up to 60.25 s: 241 sleeps and one greeting more.
  EXPECT_EQ(received().size(), 242u);
}

TEST_F(Connect, SettingsLimitCountsFromTheFirstSlowReplyAndIsNotRestarted) {
  // 1 s of unready tools, then unready settings (the limit starts), then 20 s of unready
  // tools again, then unready settings until the limit.
  start_app(hello_sequence({{2, kToolsNotReady}, {1, kSettingsNotReady}, {40, kToolsNotReady}, {1, kSettingsNotReady}}));
  VirtualClock clock;
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(nullptr, &clock);
    CO_ASSERT(!session.ok());
    EXPECT_EQ(session.error().message, "Vellamora did not finish starting. Open Vellamora once, then try again.");
  });
  // The limit runs from 1 s, so 61 s is still waited on and 61.25 s fails. Had the second stretch
  // restarted it, the failure would come only at 81.5 s.
  EXPECT_EQ(clock.elapsed(), 1s + 60250ms);
}

TEST_F(Connect, MissingAppIsStartedOnceAndReachedWhenItsPipeAppears) {
  // Real time is used here: the app opens its pipe 700 ms after its start, so the first opens fail
  // and a later one succeeds.
  let_command_line_start_app({{"pipeDelayMs", 700}});
  RecordingSink sink;
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink);
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error().message);
  });
  EXPECT_EQ(sink.starting_flags, std::vector<bool>{false});
  EXPECT_EQ(count_events("start"), 1);
  for (const Json& entry : log()) {
    if (entry.value("event", "") == "start") {
      // The app must be told to start in the background, with no other argument.
      EXPECT_EQ(entry["args"], Json::array({"--background"}));
    }
  }
  // Failed opens send nothing, so the app sees a single greeting.
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(Connect, PipeThatNeverOpensFailsAfterTheOpenDeadline) {
  // The app does start, but it serves no pipe, which sets this failure apart from one to start it.
  let_command_line_start_app({{"pipe", false}});
  VirtualClock clock;
  RecordingSink sink(&clock);
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    CO_ASSERT(!session.ok());
    EXPECT_EQ(error_text(session.error()),
              "appUnavailable 4 Vellamora was started, but it did not respond. Open Vellamora once, then try again.");
  });
  EXPECT_EQ(sink.starting_flags, std::vector<bool>{false});
  // An open every 250 ms; the one at 60 s fails and ends the wait.
  EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>(240, 250ms));
  // 60 virtual seconds pass in an instant, so connect_app may have failed before the real process
  // has logged its start. Hence the wait.
  ASSERT_TRUE(wait_for([this] { return count_events("start") == 1; }));
}

TEST_F(Connect, BusyPipeIsTriedAgainWithoutStartingTheApp) {
  // Were the app started, its start would show in the log.
  let_command_line_start_app({{"pipe", false}});
  make_pipe_busy();
  // The pipe becomes free during the eighth sleep, 8 x 250 ms = 2 s, and the next open gets
  // through.
  PipeLaterClock clock(2s, [this] { free_busy_pipe(); });
  RecordingSink sink;
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error().message);
  });
  // No notice is given, as a busy pipe means that the app is already running.
  EXPECT_TRUE(sink.starting_flags.empty());
  EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>(8, 250ms));
  EXPECT_EQ(background_starts(), 0);
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(Connect, PipeBusyFor60sFails) {
  let_command_line_start_app({{"pipe", false}});
  make_pipe_busy();
  VirtualClock clock;
  RecordingSink sink;
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    CO_ASSERT(!session.ok());
    // The wait is as long as for a pipe that never opens, but the message differs, because here
    // nothing was started.
    EXPECT_EQ(error_text(session.error()), "appUnavailable 4 Vellamora did not accept the connection. Try again.");
  });
  // An open every 250 ms from the first busy one; the one at 60 s fails and ends the wait.
  EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>(240, 250ms));
  EXPECT_TRUE(sink.starting_flags.empty());
  EXPECT_EQ(background_starts(), 0);
}

#if !defined(_WIN32)
// Lowers this process's soft limit of open descriptors to its lowest free descriptor, so that
// the next one it opens fails with EMFILE, until restored.
class DescriptorsUsedUp {
 public:
  // Example: with descriptors 0 to 9 in use, open() gives 10, the lowest free one. It is closed
  // again and the limit set to 10, so new descriptors must be below 10 and none is left. Those
  // already open keep working.
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest);
    // The copy keeps the hard limit as it is. Lowered as well, it could not be raised again
    // without privileges, and restore() would fail.
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // A copy would restore the limit when it is destroyed, while the original still counts on it
  // being lowered.
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;
  ~DescriptorsUsedUp() { restore(); }
  // May be called more than once, as it sets the same saved values again.
  void restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(Connect, OpensThatFindNoDescriptorLeftAreTriedAgainWithoutStartingTheApp) {
  // Started before the limit is lowered: a child process inherits the limit, and starting one
  // takes descriptors too.
  start_app(Json::object());
  // Were the app started, its start would show in the log.
  let_command_line_start_app({{"pipe", false}});
  // Declared before the clock, whose function refers to it. Being optional, it can be lowered late
  // and lifted early.
  std::optional<DescriptorsUsedUp> limit;
  // Lifts the limit during the fourth sleep, 4 x 250 ms = 1 s, so the fifth open succeeds.
  PipeLaterClock clock(1s, [&] { limit.reset(); });
  RecordingSink sink;
  run([&]() -> asio::awaitable<void> {
    // Lowered once the runtime has its own descriptors, and after a first call on the clock:
    // the sanitizer build checks the first call on each dynamic type with descriptors of its own.
    static_cast<Clock&>(clock).now();
    limit.emplace();
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    // Does nothing if the clock has lifted the limit already. If connect_app returned earlier, the
    // checks below still get their descriptors back.
    limit.reset();
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error().message);
  });
  EXPECT_TRUE(sink.starting_flags.empty());
  EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>(4, 250ms));
  EXPECT_EQ(background_starts(), 0);
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(Connect, NoDescriptorLeftFor60sFailsAsABusyPipeDoes) {
  start_app(Json::object());
  let_command_line_start_app({{"pipe", false}});
  VirtualClock clock;
  RecordingSink sink;
  run([&]() -> asio::awaitable<void> {
    static_cast<Clock&>(clock).now();
    std::optional<DescriptorsUsedUp> limit;
    limit.emplace();
    Result<AppSession> session = co_await connect_app(&sink, &clock);
    // Lifted before the checks, since reading the app's log afterwards needs descriptors.
    limit.reset();
    CO_ASSERT(!session.ok());
    EXPECT_EQ(error_text(session.error()), "appUnavailable 4 Vellamora did not accept the connection. Try again.");
  });
  EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>(240, 250ms));
  EXPECT_TRUE(sink.starting_flags.empty());
  EXPECT_EQ(background_starts(), 0);
  // The app was serving its pipe all along, yet no greeting reached it: the failures lie on this
  // side of the connection.
  EXPECT_TRUE(received().empty());
}
#endif

TEST_F(Connect, PipeThatGoesAwayWhileBusyStartsTheApp) {
  make_pipe_busy();
  // Unlike the other tests with a busy pipe, this app does serve one, so the handshake can succeed
  // once it has been started.
  let_command_line_start_app(Json::object());
  RecordingSink sink;
  run([&]() -> asio::awaitable<void> {
    // The app quits while the command line waits for a free instance.
    asio::steady_timer quit(co_await asio::this_coro::executor, 600ms);
    // The callback form does not suspend, so the timer runs beside connect_app on the same
    // executor. The timer must stay alive until then: destroying it early would cancel the wait
    // and call the handler at once.
    quit.async_wait([this](const asio::error_code&) { remove_busy_pipe(); });
    Result<AppSession> session = co_await connect_app(&sink);
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error().message);
  });
  // While the pipe was busy there was no notice and no start. Both come once an open finds it
  // missing, so the choice is made anew after the busy wait has begun.
  EXPECT_EQ(sink.starting_flags, std::vector<bool>{false});
  EXPECT_EQ(background_starts(), 1);
}

TEST_F(Connect, StartFailuresAreReportedWithTheSystemText) {
  std::string missing = path("no-such-app.exe");
  set_env("VELLAMORA_APP", missing);
  RecordingSink sink;
  // 2 is the system's code for a file that is not found, on Windows and on POSIX systems alike, so
  // one expectation serves both.
  std::string expected = "Vellamora could not be started: " + platform::system_error_text(2);
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app(&sink);
    CO_ASSERT(!session.ok());
    EXPECT_EQ(session.error().code_word(), "appUnavailable");
    EXPECT_EQ(session.error().exit_code, 4);
    EXPECT_EQ(session.error().message, expected);
    // An empty VELLAMORA_APP is still a program to start, not an absent one.
    set_env("VELLAMORA_APP", "");
    Result<AppSession> empty = co_await connect_app();
    CO_ASSERT(!empty.ok());
    // rfind with position 0 looks for the text at the very beginning only. The system's own words
    // after it are left open, as they may differ between platforms for an empty program name.
    EXPECT_EQ(empty.error().message.rfind("Vellamora could not be started: ", 0), 0u) << empty.error().message;
#if !defined(_WIN32)
    // A value that is not UTF-8 is passed on as it is, too.
    set_env("VELLAMORA_APP", path("app-\xff"));
    // The file does not exist either, so the text must equal the first one. A different error
    // would mean that the value was refused or changed on the way.
    Result<AppSession> bytes = co_await connect_app();
    CO_ASSERT(!bytes.ok());
    EXPECT_EQ(bytes.error().message, expected);
#endif
  });
  // Only the first call was given this sink. Its notice came although the start failed, so it is
  // given before the outcome is known.
  EXPECT_EQ(sink.starting_flags, std::vector<bool>{false});
}

TEST_F(Connect, NoAppNextToTheProgramIsNotFound) {
  // VELLAMORA_APP is not set by this test, so the app is looked for beside the running program.
  // Finding none gives "could not be found", unlike a named program that fails to start.
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app();
    CO_ASSERT(!session.ok());
    EXPECT_EQ(error_text(session.error()),
              "appUnavailable 4 Vellamora could not be found. Reinstall Vellamora, then try again.");
  });
}

// The flags under "output" are mixed, so that a reader that left them at one default value would
// not pass.
const Json kSettings = {{"presets",
                         {{{"id", "p1"},
                           {"name", "Small"},
                           {"mediaType", "video"},
                           {"isDefault", true},
                           {"output", {{"saveLocation", "sameFolder"}}}}}},
                        {"output",
                         {{"skipLargerOutputs", true},
                          {"preserveFolderStructure", false},
                          {"replaceOriginalFiles", false},
                          {"useHardwareAcceleration", true},
                          {"reachTargetSizesWithoutAcceleration", false}}}};

TEST_F(Connect, FetchSettingsReadsThemAndClosesTheConnection) {
  start_app({{"settings", kSettings}});
  run([&]() -> asio::awaitable<void> {
    Result<Settings> settings = co_await fetch_app_settings();
    CO_ASSERT(settings.ok());
    // Stops before presets[0], which must not be read from an empty list.
    CO_ASSERT(settings->presets.size() == 1u);
    EXPECT_EQ(settings->presets[0].name, "Small");
    EXPECT_TRUE(settings->output.useHardwareAcceleration);
  });
  // The test holds no session itself, so this close can only come from fetch_app_settings.
  ASSERT_TRUE(wait_for([this] { return count_events("closed") == 1; }));
  std::vector<std::string> lines = received_text();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], R"({"type":"getSettings"})");
}

TEST_F(Connect, UnreadableSettingsAndSettingsErrors) {
  // Settings that are missing, null or without "output" are unreadable as a whole; no part of them
  // is used. An error reply in their place keeps its own code and message.
  Json replies = Json::array({
      {{"reply", {{"type", "settings"}}}},
      {{"reply", {{"type", "settings"}, {"settings", nullptr}}}},
      {{"reply", {{"type", "settings"}, {"settings", {{"presets", Json::array()}}}}}},
      {{"reply", {{"type", "error"}, {"code", "accessDenied"}, {"message", "Denied."}}}},
  });
  start_app({{"requests", {{"getSettings", replies}}}});
  const std::string unreadable = "appUnavailable 4 Vellamora sent settings this command line cannot read.";
  run([&]() -> asio::awaitable<void> {
    // The last text is wrapped in std::string because the elements of such a list must share one
    // type. Each pass opens a connection of its own, and the app's replies go on in order across
    // them.
    for (const std::string& expected : {unreadable, unreadable, unreadable, std::string("accessDenied 4 Denied.")}) {
      Result<Settings> settings = co_await fetch_app_settings();
      CO_ASSERT(!settings.ok());
      EXPECT_EQ(error_text(settings.error()), expected);
    }
  });
  // Every connection was closed afterwards, on failure too.
  EXPECT_TRUE(wait_for([this] { return count_events("closed") == 4; }));
}

// The counterpart of fetch_app_settings: request_settings works on the caller's session and leaves
// closing it to the caller. The ping that follows would fail on a closed connection.
TEST_F(Connect, RequestSettingsKeepsTheSessionOpen) {
  start_app({{"settings", kSettings}, {"requests", {{"ping", {{"reply", {{"type", "pong"}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app();
    CO_ASSERT(session.ok());
    Result<Settings> settings = co_await request_settings(*session);
    EXPECT_TRUE(settings.ok());
    Json ping = {{"type", "ping"}};
    Result<Json> pong = co_await app_request(*session, ping);
    CO_ASSERT(pong.ok());
    EXPECT_EQ((*pong)["type"], "pong");
  });
}

}  // namespace
}  // namespace vellamora::testing
