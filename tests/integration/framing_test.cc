// Messages over a real connection to the stand-in app: how lines are cut, read and written.

#include <array>

#include "app.h"
#include "client/session.h"
#include "support.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>

namespace vellamora::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLost = "The connection to Vellamora was lost (the app may have quit).";
constexpr const char* kInvalid = "Vellamora sent an invalid message.";

Json request(const std::string& type) {
  // The type is what the app looks up in its script, so it must match a key of the "requests"
  // object given to start_app.
  Json message = Json::object();
  message["type"] = type;
  return message;
}

// What one read gave: the compact value, or "error: <code> <message>".
std::string outcome(const Result<Json>& read) {
  // The value is compared as compact text, so the order of its keys counts too.
  if (read) return json_compact(*read);
  return "error: " + std::string(read.error().code) + " " + read.error().message;
}

// Both failures carry the code appUnavailable and differ only in their message: lost() when the
// stream is at an end or cannot be used, invalid() when a line came but is no valid message.
std::string lost() { return std::string("error: appUnavailable ") + kLost; }
std::string invalid() { return std::string("error: appUnavailable ") + kInvalid; }

class Framing : public AppLinkTest {};

TEST_F(Framing, LinesAreCutAndReadAsTheyArrive) {
  std::string long_text(100000, 'x');
  // The nesting limit from both sides: 127 open arrays are still read, 128 make the message
  // invalid.
  std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  std::string deep_bad = std::string(128, '[') + std::string(128, ']');
  // Lines just below, at and just above the reader's 8192-byte buffer, back to back.
  auto text_line = [](std::size_t length) { return "\"" + std::string(length - 2, 'y') + "\""; };
  std::string edges;
  for (std::size_t length : {8190, 8191, 8192, 8193, 16384, 16385}) edges += text_line(length) + "\n";
  // A short line at the end shows that no byte of the long ones was left over or taken twice.
  edges += "{\"end\":1}\n";
  std::string long_last = text_line(20000);
  // Each key is a request type and its "lines" are steps taken in order: bytes to write, a pause,
  // or a close. Steps of raw bytes get no line feed added, so a script must contain the ones it
  // wants.
  Json requests = {
      {"split", {{"lines", {{{"raw", "{\"type\":\"re"}}, {{"delayMs", 100}}, {{"raw", "ply\",\"n\":1}\n"}}}}}},
      {"two", {{"lines", {{{"raw", "{\"a\":1}\n{\"b\":2}\n"}}}}}},
      {"crlf", {{"lines", {{{"raw", "{}\r\n"}}}}}},
      {"empty", {{"lines", {{{"raw", "\n{\"after\":1}\n"}}}}}},
      {"trailing", {{"lines", {{{"raw", "{\"a\":1} x\n"}}}}}},
      {"second", {{"lines", {{{"raw", "{\"a\":1}{\"b\":2}\n"}}}}}},
      {"spaces", {{"lines", {{{"raw", "{\"a\":1}  \t\n"}}}}}},
      {"deep", {{"lines", {{{"raw", deep_ok + "\n"}}}}}},
      {"deeper", {{"lines", {{{"raw", deep_bad + "\n"}}}}}},
      {"utf8", {{"lines", {{{"rawHex", "22 61 ff 22 0a"}}}}}},
      {"utf8bad", {{"lines", {{{"rawHex", "7b 22 61 22 3a 31 ff 0a"}}}}}},
      {"long", {{"lines", {{{"send", {{"type", "long"}, {"text", long_text}}}}}}}},
      {"last", {{"lines", {{{"raw", "{\"last\":true}"}}, {{"close", true}}}}}},
      {"lastcr", {{"lines", {{{"raw", "[1]\r"}}, {{"close", true}}}}}},
      {"closed", {{"lines", {{{"close", true}}}}}},
      {"kinds", {{"lines", {{{"raw", "[1,2]\n7\n{\"no\":\"type\"}\n{\"type\":\"Error\",\"code\":\"notReady\"}\n"}}}}}},
      {"crcr", {{"lines", {{{"raw", "{}\r\r\n[2]\r\n"}}}}}},
      {"crinside", {{"lines", {{{"raw", "{}\r{}\n"}}}}}},
      {"edges", {{"lines", {{{"raw", edges}}}}}},
      {"longlast", {{"lines", {{{"raw", long_last}}, {{"close", true}}}}}},
      {"longcrlf", {{"lines", {{{"raw", text_line(20000) + "\r\n[3]\r\n"}}}}}},
      {"utf8last", {{"lines", {{{"raw", "[1]\n"}}, {{"rawHex", "22 61 ff 22"}}, {{"close", true}}}}}},
  };
  start_app({{"requests", requests}});

  struct Case {
    const char* request;
    std::vector<std::string> reads;
  };
  // An empty line is an invalid message, yet the next line can still be read. Bytes that are not
  // UTF-8 count as a lost connection instead. A last line without a line feed is still handed out
  // if the app closes after it, and the loss is reported by the read that follows, and again by a
  // further one.
  const Case cases[] = {
      {"split", {R"({"type":"reply","n":1})"}},
      {"two", {R"({"a":1})", R"({"b":2})"}},
      {"crlf", {"{}"}},
      {"empty", {invalid(), R"({"after":1})"}},
      {"trailing", {invalid()}},
      {"second", {invalid()}},
      {"spaces", {R"({"a":1})"}},
      {"deep", {deep_ok}},
      {"deeper", {invalid()}},
      {"utf8", {lost()}},
      {"utf8bad", {lost()}},
      {"long", {json_compact(Json{{"type", "long"}, {"text", long_text}})}},
      {"last", {R"({"last":true})", lost()}},
      {"lastcr", {"[1]", lost()}},
      {"closed", {lost(), lost()}},
      {"kinds", {"[1,2]", "7", R"({"no":"type"})", R"({"type":"Error","code":"notReady"})"}},
      // Only the carriage return right before the line feed goes; another one is white space.
      {"crcr", {"{}", "[2]"}},
      {"crinside", {invalid()}},
      {"edges",
       {text_line(8190), text_line(8191), text_line(8192), text_line(8193), text_line(16384), text_line(16385),
        R"({"end":1})"}},
      {"longlast", {long_last, lost()}},
      {"longcrlf", {text_line(20000), "[3]"}},
      {"utf8last", {"[1]", lost()}},
  };
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    for (const Case& c : cases) {
      std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
      CO_ASSERT(pipe.has_value());
      // A session for each case keeps leftover bytes, or a stream that has ended, out of the next
      // case.
      AppSession session(std::move(*pipe));
      Status sent = co_await send_app_message(session, request(c.request));
      EXPECT_TRUE(sent.ok()) << c.request;
      for (const std::string& expected : c.reads) {
        Result<Json> read = co_await read_app_message(session);
        EXPECT_EQ(outcome(read), expected) << c.request;
      }
    }
  });
}

// The text of each line as the typed readers get it: without its line feed and one carriage
// return right before it, whether the line fits the read buffer or is gathered apart, and
// whatever follows a long line in the same read (short lines, more than a buffer of them,
// another long line).
TEST_F(Framing, LinesAreHandedOutWithoutTheirLineEnd) {
  std::string long_text = "[\"" + std::string(20000, 'w') + "\"]";
  // What is sent is text followed by end; read is what the reader must hand out for it.
  struct Line {
    std::string text;
    const char* end;
    std::string read;
  };
  std::vector<Line> lines = {{"[1]", "\r\n", "[1]"}, {long_text, "\r\n", long_text}, {long_text, "\n", long_text}};
  // With their line feeds these 1500 lines come to 9390 bytes, more than the 8192 of the read
  // buffer, so they cannot all arrive in the read that ends the long line before them.
  for (int i = 0; i < 1500; ++i) lines.push_back({"[" + std::to_string(i) + "]", "\n", "[" + std::to_string(i) + "]"});
  // Only one carriage return belongs to the line end, so of the two here the first stays in the
  // text.
  lines.push_back({long_text, "\r\r\n", long_text + "\r"});
  lines.push_back({"[2]", "\r\r\n", "[2]\r"});
  // Without a line feed the carriage return is part of the text. Read as a message it would do no
  // harm, since JSON takes it as white space, but read_app_line shows it.
  lines.push_back({long_text, "\r", long_text + "\r"});  // the last line, cut by the end of the stream
  std::string raw;
  for (const Line& line : lines) raw += line.text + line.end;
  start_app({{"requests", {{"ends", {{"lines", {{{"raw", raw}}, {{"close", true}}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe));
    CO_ASSERT((co_await send_app_message(session, request("ends"))).ok());
    for (const Line& line : lines) {
      // A string_view owns no bytes, so the line is compared before the next read, which may use
      // the memory again.
      Result<std::string_view> read = co_await read_app_line(session);
      CO_ASSERT(read.ok());
      // EXPECT_EQ would print both texts in full, up to 20000 characters each. This way a failure
      // shows the first 20 and the size.
      EXPECT_TRUE(*read == line.read) << read->substr(0, 20) << "... (" << read->size() << " bytes)";
    }
    Result<std::string_view> end = co_await read_app_line(session);
    EXPECT_FALSE(end.ok());
  });
}

TEST_F(Framing, RequestReturnsEveryReplyButErrorReplies) {
  // Only a "type" of exactly "error" makes a reply a failure. Arrays, numbers, objects without a
  // type and "ERROR" in capitals come back as values.
  Json requests = {
      {"array", {{"reply", {1, "x"}}}},
      {"number", {{"lines", {{{"raw", "42\n"}}}}}},
      {"untyped", {{"reply", {{"ok", true}}}}},
      {"capital", {{"reply", {{"type", "ERROR"}, {"code", "notReady"}, {"message", "m"}}}}},
      {"error", {{"reply", {{"type", "error"}, {"code", "unknownPreset"}, {"message", "No preset named Tiny."}}}}},
      {"denied", {{"reply", {{"type", "error"}, {"code", "accessDenied"}, {"message", "Not allowed."}}}}},
      {"odd", {{"reply", {{"type", "error"}, {"code", " unknownPreset"}}}}},
  };
  start_app({{"requests", requests}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe));
    EXPECT_EQ(outcome(co_await app_request(session, request("array"))), R"([1,"x"])");
    EXPECT_EQ(outcome(co_await app_request(session, request("number"))), "42");
    EXPECT_EQ(outcome(co_await app_request(session, request("untyped"))), R"({"ok":true})");
    EXPECT_EQ(outcome(co_await app_request(session, request("capital"))),
              R"({"type":"ERROR","code":"notReady","message":"m"})");
    Result<Json> error = co_await app_request(session, request("error"));
    CO_ASSERT(!error.ok());
    EXPECT_EQ(error.error().code_word(), "unknownPreset");
    // A known code is passed on with the app's message, and it decides the exit code: 2 for
    // unknownPreset here, 4 for accessDenied below.
    EXPECT_EQ(error.error().exit_code, 2);
    EXPECT_EQ(error.error().message, "No preset named Tiny.");
    Result<Json> denied = co_await app_request(session, request("denied"));
    CO_ASSERT(!denied.ok());
    EXPECT_EQ(denied.error().code_word(), "accessDenied");
    EXPECT_EQ(denied.error().exit_code, 4);
    Result<Json> odd = co_await app_request(session, request("odd"));
    CO_ASSERT(!odd.ok());
    // The space in front makes this code an unknown one, so it is replaced by appUnavailable. The
    // reply has no message either, so a general sentence stands in.
    EXPECT_EQ(odd.error().code_word(), "appUnavailable");
    EXPECT_EQ(odd.error().message, "Vellamora could not do this.");
  });
}

TEST_F(Framing, MessagesAreWrittenAsOneCompactLine) {
  // The empty list makes the app take the request without answering it. The test therefore only
  // sends, and looks at what arrived.
  start_app({{"requests", {{"echo", {{"lines", Json::array()}}}}}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe));
    Json message = Json::object();
    message["type"] = "echo";
    message["text"] = "line\nbreak\rreturn\ttab \"quoted\" back\\slash \x01 / \x7f caf\xc3\xa9";
    message["n"] = -5;
    message["list"] = {1, 2.5, nullptr, true};
    Status sent = co_await send_app_message(session, std::move(message));
    EXPECT_TRUE(sent.ok());
  });
  // Sending returns once the bytes are handed over, which can be before the app has recorded them.
  ASSERT_TRUE(wait_for([this] { return !received_text().empty(); }));
  // The keys come out in the order in which they were set, with "type" first.
  EXPECT_EQ(received_text()[0],
            "{\"type\":\"echo\",\"text\":\"line\\nbreak\\rreturn\\ttab \\\"quoted\\\" back\\\\slash \\u0001 / \x7f "
            "caf\xc3\xa9\",\"n\":-5,\"list\":[1,2.5,null,true]}");
}

TEST_F(Framing, WritingToAClosedPeerIsALostConnection) {
  start_app({{"requests", {{"bye", {{"lines", {{{"close", true}}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe));
    Result<Json> reply = co_await app_request(session, request("bye"));
    EXPECT_EQ(outcome(reply), lost());
    // A pipe may take a write or two into its buffer before it reports the closed end.
    Status sent = ok_status();
    // The loop ends at the first failed write. If all 20 succeed, the check after it fails, so a
    // closed peer that is never noticed does not pass.
    for (int i = 0; i < 20 && sent.ok(); ++i) sent = co_await send_app_message(session, request("more"));
    CO_ASSERT(!sent.ok());
    EXPECT_EQ(sent.error().message, kLost);
  });
}

TEST_F(Framing, AnAbandonedReadLosesNoBytes) {
  using namespace asio::experimental::awaitable_operators;
  // A short first half, and one longer than the read buffer, read on in a buffer of its own.
  const std::string padding[] = {"", "\"pad\":\"" + std::string(20000, 'p') + "\","};
  Json requests = Json::object();
  for (std::size_t i = 0; i < std::size(padding); ++i) {
    requests["slow" + std::to_string(i)] = {
        {"lines",
         {{{"raw", "{\"type\":\"slow\"," + padding[i] + "\"first\":"}},
          {{"delayMs", 800}},
          {{"raw", "\"half\",\"second\":true}\n{\"type\":\"next\"}\n"}}}}};
  }
  start_app({{"requests", requests}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    for (std::size_t i = 0; i < std::size(padding); ++i) {
      std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
      CO_ASSERT(pipe.has_value());
      AppSession session(std::move(*pipe));
      Status sent = co_await send_app_message(session, request("slow" + std::to_string(i)));
      EXPECT_TRUE(sent.ok());
      // The first half arrives, then the timer wins: the read is cancelled part-way.
      asio::steady_timer timer(executor, 300ms);
      // The || operator runs both, cancels the one that is not first and waits for it to end.
      // Index 1 means that the timer won: it fires after 300 ms, while the second half comes only
      // after 800.
      auto first = co_await (read_app_message(session) || timer.async_wait(asio::use_awaitable));
      EXPECT_EQ(first.index(), 1u) << i;
      // This read starts on the same session and must join the half kept there to the rest. If the
      // cancelled read had taken its bytes along, the line would begin in the middle.
      Result<Json> whole = co_await read_app_message(session);
      EXPECT_EQ(outcome(whole), R"({"type":"slow",)" + padding[i] + R"("first":"half","second":true})") << i;
      // The next message came in the same piece as the second half, so it must have been kept
      // apart from it.
      Result<Json> next = co_await read_app_message(session);
      EXPECT_EQ(outcome(next), R"({"type":"next"})") << i;
    }
  });
}

TEST_F(Framing, WaitingAgainWithALineAlreadyHereKeepsTheLinesApart) {
  // A line longer than the read buffer, so that it is gathered apart, then a short one.
  std::string long_line = "\"" + std::string(10000, 'z') + "\"";
  // The line has 10002 bytes. The first piece of 9000 already overflows the 8192-byte buffer; the
  // second brings the remaining 1002 together with the whole short line.
  Json requests = {{"long", {{"lines",
                              {{{"raw", long_line.substr(0, 9000)}},
                               {{"delayMs", 100}},
                               {{"raw", long_line.substr(9000) + "\n{\"b\":2}\n"}},
                               {{"close", true}}}}}}};
  start_app({{"requests", requests}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe));
    Status sent = co_await send_app_message(session, request("long"));
    EXPECT_TRUE(sent.ok());
    // More waits than the text needs, without taking a line in between.
    for (int i = 0; i < 16; ++i) co_await session.wait_for_data();
    std::string first = outcome(co_await read_app_message(session));
    EXPECT_TRUE(first == long_line) << first.substr(0, 80) << "... (" << first.size() << " bytes)";
    EXPECT_EQ(outcome(co_await read_app_message(session)), R"({"b":2})");
    EXPECT_EQ(outcome(co_await read_app_message(session)), lost());
  });
}

// A line that never ends must not grow without bound: past the limit it is an invalid
// message, and the reader stops there.
TEST_F(Framing, ALineLongerThanTheLimitIsAnInvalidMessage) {
  constexpr std::size_t kLimit = 64 * 1024;
  // With its quotes this line has 57344 bytes, 8192 below the limit of 65536, so it has to be
  // read.
  std::string at_limit = "\"" + std::string(kLimit - 2 - 8192, 'a') + "\"";
  // One quote and 196608 letters without a line feed, about three times the limit. The "waitFor"
  // step keeps the app from closing, so the read must fail because of the length and not because
  // the stream ended.
  std::string endless = std::string(1, '"') + std::string(3 * kLimit, 'b');
  start_app({{"requests",
              {{"fits", {{"lines", {{{"raw", at_limit + "\n{\"after\":1}\n"}}}}}},
               {"endless", {{"lines", {{{"raw", endless}}, {{"waitFor", "never"}}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    {
      std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
      CO_ASSERT(pipe.has_value());
      AppSession session(std::move(*pipe), kLimit);
      CO_ASSERT((co_await send_app_message(session, request("fits"))).ok());
      EXPECT_EQ(outcome(co_await read_app_message(session)), "\"" + std::string(kLimit - 2 - 8192, 'a') + "\"");
      EXPECT_EQ(outcome(co_await read_app_message(session)), R"({"after":1})");
    }
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe), kLimit);
    CO_ASSERT((co_await send_app_message(session, request("endless"))).ok());
    EXPECT_EQ(outcome(co_await read_app_message(session)), invalid());
    // The second read fails in the same way: the reader does not go on inside the line that was
    // too long and take the rest of it for a new message.
    EXPECT_EQ(outcome(co_await read_app_message(session)), invalid());
  });
}

// The long lines of every session charged to one budget: each is charged what its buffer
// allocates as it grows, a line that needs exactly what is left reads, one byte less does not,
// and what a session held goes back when it is gone.
TEST_F(Framing, LongLinesAreChargedWhatTheyAllocateAndGiveItBack) {
  const std::string long_line = "\"" + std::string(300000, 'c') + "\"";
  start_app({{"requests", {{"long", {{"lines", {{{"raw", long_line + "\n{\"after\":1}\n"}}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    // What the line takes, the buffer grown several times on the way.
    std::size_t needed = 0;
    {
      // The budget is far larger than the line needs, so this round only measures. What it finds
      // sets the budgets of the rounds below, and no figure for the buffer's growth has to be
      // written down here.
      ByteBudget roomy(std::size_t{1} << 30);
      std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
      CO_ASSERT(pipe.has_value());
      AppSession session(std::move(*pipe), &roomy, AppTurn());
      CO_ASSERT((co_await send_app_message(session, request("long"))).ok());
      EXPECT_EQ(outcome(co_await read_app_message(session)), long_line);
      // This must be read while the session lives, because the session gives its bytes back when
      // it is destroyed. The amount covers at least the 300002 bytes of the line.
      needed = roomy.held();
      EXPECT_GE(needed, long_line.size());
    }
    const std::array<std::size_t, 2> budgets = {needed, needed - 1};
    for (const std::size_t given : budgets) {
      // Another session's bytes already held count too.
      ByteBudget shared(given + 1000);
      shared.take(1000);
      {
        std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
        CO_ASSERT(pipe.has_value());
        AppSession session(std::move(*pipe), &shared, AppTurn());
        CO_ASSERT((co_await send_app_message(session, request("long"))).ok());
        // Apart from the await: GCC 12 mishandles a conditional's temporary beside a co_await.
        const std::string expected = given == needed ? long_line : invalid();
        Result<Json> read = co_await read_app_message(session);
        EXPECT_EQ(outcome(read), expected) << given;
        // The charge must stay within the limit even when the line was refused.
        EXPECT_LE(shared.held(), shared.limit());
      }
      // The session went with the block above, so only the 1000 bytes taken at the start may still
      // be held, whether the line was read or refused.
      EXPECT_EQ(shared.held(), 1000u) << given;
    }
  });
}

TEST_F(Framing, ReadsThatLoseTheirRaceAtOnceNeitherHangNorSwallowAMessage) {
  using namespace asio::experimental::awaitable_operators;
  start_app({{"requests", {{"late", {{"lines", {{{"delayMs", 300}}, {{"type", "late"}}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    std::optional<platform::PipeStream> pipe = open_app_pipe(executor).stream;
    CO_ASSERT(pipe.has_value());
    AppSession session(std::move(*pipe));
    Status sent = co_await send_app_message(session, request("late"));
    EXPECT_TRUE(sent.ok());
    // The timer has already expired when each race starts, so a read is begun and cancelled 50
    // times. The rounds have to be over before the app writes after 300 ms, or a read could win.
    for (int i = 0; i < 50; ++i) {
      asio::steady_timer expired(executor, 0ms);
      auto raced = co_await (read_app_message(session) || expired.async_wait(asio::use_awaitable));
      EXPECT_EQ(raced.index(), 1u);
    }
    // The message comes after the cancelled reads and must reach this one whole. A cancelled read
    // still at work in the session could take it away or leave this one waiting.
    Result<Json> late = co_await read_app_message(session);
    EXPECT_EQ(outcome(late), R"({"type":"late"})");
  });
}

}  // namespace
}  // namespace vellamora::testing
