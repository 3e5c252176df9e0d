// The log sender, the settings snapshot, the contract request, and pipes that must not be
// used, against the stand-in app.

#include <cstdio>
#include <cstring>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "app.h"
#include "client/connect.h"
#include "client/log_sender.h"
#include "client/session.h"
#include "client/validate_contract.h"
#include "platform/pipe.h"
#include "support.h"
#include "testing/mcp_mode.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace vellamora::testing {
namespace {

using namespace std::chrono_literals;

class AppServices : public AppLinkTest {};

TEST_F(AppServices, LogSenderSendsHelloAndTheLineOnAConnectionOfItsOwn) {
  start_app(Json::object());
  testing::ScopedMcpMode mcp(true);
  run([&]() -> asio::awaitable<void> {
    co_await send_app_log("warn", "line one\nline \"two\"");
  });
  // The send can finish before the app has recorded the end of the connection. Waiting for
  // "closed" makes sure that both lines are in the log when they are read.
  ASSERT_TRUE(wait_for([this] { return count_events("closed") == 1; }));
  std::vector<std::string> lines = received_text(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"type":"hello","client":"mcp"})");
  // The text is compared as sent, not as parsed JSON, so key order and escaping count. The line
  // feed inside the message must go out as a backslash and an n; a raw one would cut the message
  // into two lines.
  EXPECT_EQ(lines[1], R"({"type":"log","level":"warn","message":"line one\nline \"two\""})");
}

TEST_F(AppServices, LogSenderNeverStartsTheApp) {
  // Were the app started, its start would show in the log.
  let_command_line_start_app(Json::object());
  run([&]() -> asio::awaitable<void> {
    AppLogSender sender(co_await asio::this_coro::executor);
    sender.log("info", "nobody listens");
    // log() is not awaited and the sender dies with this coroutine, so the pause gives it time to
    // try. A start that must not happen has no event to wait for, hence the fixed 200 ms.
    asio::steady_timer settle(co_await asio::this_coro::executor, 200ms);
    co_await settle.async_wait(asio::use_awaitable);
  });
  EXPECT_EQ(count_events("start"), 0);
}

TEST_F(AppServices, LogSenderIgnoresAnAppThatClosesAtOnce) {
  start_app({{"requests", {{"hello", {{"lines", {{{"close", true}}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    // The app closes on the hello, so a line of 100000 characters may still be on its way when the
    // other end goes. The test passes if the three sends return in spite of that and each has made
    // its own connection.
    for (int i = 0; i < 3; ++i) co_await send_app_log("info", std::string(100000, 'x'));
  });
  EXPECT_TRUE(wait_for([this] { return count_events("closed") == 3; }));
}

TEST_F(AppServices, IdleAppLeavesOnlyAfterItsLastConnection) {
  // The reply takes 600 ms, twice the idle time of 300 ms. Were idle time counted while a
  // connection is open, the app would leave halfway through and the request would fail.
  start_app({{"idleExitMs", 300}, {"requests", {{"wait", {{"lines", {{{"delayMs", 600}}, {{"type", "done"}}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    Result<AppSession> session = co_await connect_app();
    // The ASSERT_ macros of GoogleTest use a plain return, which a coroutine cannot contain.
    // CO_ASSERT takes their place inside run(), here guarding the dereference of session below.
    CO_ASSERT(session.ok());
    // Busy longer than the idle time: the app stays while the connection is open.
    Json wait = {{"type", "wait"}};
    Result<Json> done = co_await app_request(*session, wait);
    CO_ASSERT(done.ok());
    EXPECT_EQ((*done)["type"], "done");
  });
  // The session is destroyed at the end of the coroutine above, which closes the connection. The
  // idle time can run out only from then on, so "closed" must come right before "exit" in the log.
  ASSERT_TRUE(wait_for([this] { return count_events("exit") == 1; }));
  std::vector<Json> entries = log();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.back().value("event", ""), "exit");
  EXPECT_EQ(entries[entries.size() - 2].value("event", ""), "closed");
}

TEST_F(AppServices, SnapshotWrittenByTheAppIsReadWithoutAConnection) {
  Json settings = {{"presets",
                    {{{"id", "p1"}, {"name", "Web"}, {"mediaType", "image"}, {"isDefault", false},
                      {"output", {{"saveLocation", "sameFolder"}}}}}},
                   {"output",
                    {{"skipLargerOutputs", false}, {"preserveFolderStructure", true}, {"replaceOriginalFiles", false},
                     {"useHardwareAcceleration", false}, {"reachTargetSizesWithoutAcceleration", false}}}};
  // With "pipe" false the app serves no pipe, so the settings read below can have come only from
  // the file it wrote.
  start_app({{"snapshot", settings}, {"pipe", false}});
  ASSERT_TRUE(wait_for([this] { return count_events("snapshotWritten") == 1; }));
  std::optional<Settings> read = read_settings_snapshot();
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->presets.size(), 1u);
  EXPECT_EQ(read->presets[0].name, "Web");
  EXPECT_TRUE(read->output.preserveFolderStructure);
}

TEST_F(AppServices, UnreadableSnapshotsAreNone) {
  // The texts are measured with strlen, so a new one must not contain a zero byte; it would be
  // written cut short.
  const char* texts[] = {
      "",                                                                       // empty
      "null",                                                                   // not Settings
      "\xEF\xBB\xBF{\"presets\":[],\"output\":[false,false,false,false,false]}",  // byte-order mark
      "{\"presets\":[],\"output\":[false,false,false,false,false]} x",          // trailing text
      "{\"presets\":[\"\xff\"],\"output\":[false,false,false,false,false]}",    // not UTF-8
  };
  // No file yet, and then a folder where the file should be.
  EXPECT_FALSE(read_settings_snapshot().has_value());
  // create_directories also makes the missing parents. The folder standing in the file's place has
  // to be removed again before the loop, or fopen could not create the file there.
  std::filesystem::create_directories(folder_ / "appdata" / "com.vellamora.app" / "cli-settings.json");
  EXPECT_FALSE(read_settings_snapshot().has_value());
  std::filesystem::remove(folder_ / "appdata" / "com.vellamora.app" / "cli-settings.json");
  for (const char* text : texts) {
    std::filesystem::create_directories(folder_ / "appdata" / "com.vellamora.app");
    // Mode "wb" empties the file first, so each text replaces the one before it, and writes the
    // bytes unchanged.
    std::FILE* file = std::fopen(path("appdata/com.vellamora.app/cli-settings.json").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text, 1, std::strlen(text), file);
    std::fclose(file);
    EXPECT_FALSE(read_settings_snapshot().has_value()) << text;
  }
  // This has to come last, because the path is built from APPDATA. The file of the last round is
  // still on disk, but without the variable there is no path to look under.
  unset_env("APPDATA");
  EXPECT_FALSE(settings_snapshot_path().has_value());
  EXPECT_FALSE(read_settings_snapshot().has_value());
}

TEST_F(AppServices, ContractValidationRequestAndItsErrorForms) {
  Json contract = {{"name", "Tiny"}, {"video", {{"codec", "h264"}}}};
  // The replies are used up in order, one for each validateContract request, so the four requests
  // below must stay in step with this list.
  Json replies = Json::array({
      {{"reply", {{"type", "contractValid"}, {"ok", true}, {"contract", contract}}}},
      {{"reply",
        {{"type", "error"},
         {"code", "notReady"},
         {"message", "Not shown."},
         {"errors", {{{"path", "/video/codec"}, {"message", "Unknown codec"}}, {{"message", "Name missing"}}}}}}},
      {{"reply", {{"type", "error"}, {"code", "notReady"}, {"message", "Busy."}, {"errors", Json::array()}}}},
      {{"reply", {{"type", "Error"}, {"ok", true}}}},
  });
  start_app({{"requests", {{"validateContract", replies}}}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe));
    Result<Json> valid = co_await request_validate_contract(session, contract, std::string("oneShot"), false);
    CO_ASSERT(valid.ok());
    EXPECT_EQ(json_compact(*valid), json_compact(replies[0]["reply"]));
    Result<Json> faults = co_await request_validate_contract(session, contract, std::nullopt, true);
    CO_ASSERT(!faults.ok());
    // A filled error list takes the place of the reply's own message: path and message joined by a
    // colon, entries by a semicolon, and "/" where the path is missing. The code becomes
    // invalidContract with exit code 2, although the reply said notReady.
    EXPECT_EQ(faults.error().message, "/video/codec: Unknown codec; /: Name missing");
    EXPECT_EQ(faults.error().code_word(), "invalidContract");
    EXPECT_EQ(faults.error().exit_code, 2);
    Result<Json> busy = co_await request_validate_contract(session, contract, std::nullopt, false);
    CO_ASSERT(!busy.ok());
    // An empty error list counts as none, so this is an ordinary error reply that keeps its own
    // message and gets the exit code 4 of notReady.
    EXPECT_EQ(busy.error().message, "Busy.");
    EXPECT_EQ(busy.error().exit_code, 4);
    Result<Json> capital = co_await request_validate_contract(session, contract, std::nullopt, false);
    // The type is compared with its case, so "Error" is no error reply and the message is returned
    // as a result.
    EXPECT_TRUE(capital.ok());
  });
  std::vector<std::string> lines = received_text();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            R"({"type":"validateContract","contract":{"name":"Tiny","video":{"codec":"h264"}},"mode":"oneShot","requireName":false})");
  // A mode that is not given is written as null and not left out.
  EXPECT_EQ(lines[1],
            R"({"type":"validateContract","contract":{"name":"Tiny","video":{"codec":"h264"}},"mode":null,"requireName":true})");
}

TEST_F(AppServices, ContractVerdictOfOkFalseIsARejection) {
  struct Case {
    Json reply;
    std::string outcome;  // the compact result, or "<code> <exit> <message>"
  };
  const Json faults = {{{"path", "/name"}, {"message", "required"}}, {{"message", "Too long"}}};
  // Only the boolean false in "ok" rejects, with or without a "type". A missing "ok", the string
  // "false", 0, null or a reply that is no object is handed back unchanged, as is an "ok" of true
  // that comes with errors. If "errors" is missing, empty or not a list, a general sentence serves
  // as the message.
  const std::vector<Case> cases = {
      // The app's code is not passed on: a verdict is no error reply.
      {{{"type", "contractValidation"}, {"ok", false}, {"errors", faults}, {"code", "presetExists"}},
       "invalidContract 2 /name: required; /: Too long"},
      {{{"type", "contractValidation"}, {"ok", false}}, "invalidContract 2 Vellamora rejected the contract."},
      {{{"ok", false}, {"errors", Json::array()}}, "invalidContract 2 Vellamora rejected the contract."},
      {{{"ok", false}, {"errors", {{"path", "/"}}}}, "invalidContract 2 Vellamora rejected the contract."},
      {{{"type", "contractValidation"}, {"ok", true}, {"errors", faults}},
       R"({"type":"contractValidation","ok":true,"errors":[{"path":"/name","message":"required"},{"message":"Too long"}]})"},
      {{{"type", "contractValidation"}, {"contract", 1}}, R"({"type":"contractValidation","contract":1})"},
      {{{"ok", "false"}}, R"({"ok":"false"})"},
      {{{"ok", 0}}, R"({"ok":0})"},
      {{{"ok", nullptr}}, R"({"ok":null})"},
      {Json::array({false}), "[false]"},
  };
  Json replies = Json::array();
  for (const Case& c : cases) replies.push_back({{"reply", c.reply}});
  start_app({{"requests", {{"validateContract", replies}}}});
  run([&]() -> asio::awaitable<void> {
    platform::PipeOpen pipe = open_app_pipe(co_await asio::this_coro::executor);
    CO_ASSERT(pipe.stream.has_value());
    AppSession session(std::move(*pipe.stream));
    // One request per case on a single session keeps request and scripted reply in step. A
    // rejection leaves the connection usable for the next case.
    for (const Case& c : cases) {
      Result<Json> verdict = co_await request_validate_contract(session, Json::object(), std::nullopt, false);
      std::string got = verdict ? json_compact(*verdict)
                                : std::string(verdict.error().code) + " " + std::to_string(verdict.error().exit_code) +
                                      " " + verdict.error().message;
      EXPECT_EQ(got, c.outcome) << json_compact(c.reply);
    }
  });
}

TEST_F(AppServices, BusyPipeIsToldFromAMissingOneWithoutWaiting) {
  run([&]() -> asio::awaitable<void> {
    // open_app_pipe is a plain call and is not awaited, so it reports what it finds at that
    // moment. An empty stream says that there is no connection, and busy tells whether a pipe
    // exists but has no room.
    platform::PipeOpen missing = open_app_pipe(co_await asio::this_coro::executor);
    EXPECT_FALSE(missing.stream.has_value());
    EXPECT_FALSE(missing.busy);
  });
  make_pipe_busy();
  run([&]() -> asio::awaitable<void> {
    platform::PipeOpen busy = open_app_pipe(co_await asio::this_coro::executor);
    EXPECT_FALSE(busy.stream.has_value());
    EXPECT_TRUE(busy.busy);
  });
  free_busy_pipe();
  run([&]() -> asio::awaitable<void> {
    platform::PipeOpen served = open_app_pipe(co_await asio::this_coro::executor);
    EXPECT_TRUE(served.stream.has_value());
    EXPECT_FALSE(served.busy);
  });
}

TEST_F(AppServices, LogSenderDropsItsLineOnABusyPipe) {
  // The command line is set up to start an app so that a wrong start would be counted. Without
  // this, the zero checked below would prove nothing.
  let_command_line_start_app({{"pipe", false}});
  make_pipe_busy();
  // Were the line waited for, this would not end while the pipe stays busy.
  run([&]() -> asio::awaitable<void> { co_await send_app_log("info", "no room"); });
  EXPECT_EQ(background_starts(), 0);
  EXPECT_TRUE(received().empty());
}

#if defined(_WIN32)

TEST_F(AppServices, OwnPipeServerPassesTheUserCheck) {
  start_app(Json::object());
  run([&]() -> asio::awaitable<void> {
    std::optional<platform::PipeStream> pipe = open_app_pipe(co_await asio::this_coro::executor).stream;
    CO_ASSERT(pipe.has_value());
    // The check works on the client's end of the connection, so the stream has to stay open while
    // it runs.
    EXPECT_TRUE(platform::pipe_server_is_own_user(pipe->native_handle()));
  });
}

#else

TEST_F(AppServices, RefusedSocketIsAMissingPipeNotABusyOne) {
  // A socket file with nobody listening on it, as a crashed app leaves it.
  {
    // The listener ends with this block but leaves its socket file behind, so the connection
    // attempt below finds a path that refuses it.
    SocketListener gone(platform::pipe_socket_path(app_pipe_name()), 8, ::geteuid());
    ASSERT_TRUE(gone.ok());
  }
  run([&]() -> asio::awaitable<void> {
    platform::PipeOpen refused = open_app_pipe(co_await asio::this_coro::executor);
    EXPECT_FALSE(refused.stream.has_value());
    EXPECT_FALSE(refused.busy);
  });
}

TEST_F(AppServices, SocketOfAnotherUserCountsAsNoPipe) {
  // Only root can take on another user's id, and GTEST_SKIP returns from the test here. Past this
  // line the test's own user id is therefore 0, which the second listener relies on.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  {
    SocketListener stranger(platform::pipe_socket_path(app_pipe_name()), 8, 65534);
    ASSERT_TRUE(stranger.ok());
    // The stranger is still listening during this attempt, so the connection is turned down
    // because of who owns the other end and not because nobody answers.
    run([&]() -> asio::awaitable<void> {
      EXPECT_FALSE(open_app_pipe(co_await asio::this_coro::executor).stream.has_value());
    });
  }
  // The file outlives its listener, and a socket cannot be bound to a path that already exists. It
  // has to go before the second listener takes the same path.
  std::filesystem::remove(platform::pipe_socket_path(app_pipe_name()));
  SocketListener own(platform::pipe_socket_path(app_pipe_name()), 8, 0);
  ASSERT_TRUE(own.ok());
  // The counterpart to the attempt above: with the same path and a listener of the own user, the
  // stream opens.
  run([&]() -> asio::awaitable<void> {
    EXPECT_TRUE(open_app_pipe(co_await asio::this_coro::executor).stream.has_value());
  });
}

#endif

}  // namespace
}  // namespace vellamora::testing
