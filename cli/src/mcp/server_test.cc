/*
 * Feeds raw JSON-RPC lines to handle_mcp_line on a RecordingServer and checks the exact lines and
 * log entries that come out. What the handler answers itself is in recording.lines at once, while
 * a tool task's answer comes only after recording.io.run(), so checks before and after that call
 * separate registration from completion. The cancellation tests also reach into the server's
 * state, where calls are keyed by the compact text of their id. Several tests end by showing that
 * no answer, log entry or map entry was left.
 */
#include "mcp/server.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/limits.h"
#include "mcp/catalogue.h"
#include "mcp/mcp_testing.h"
#include "mcp/tools.h"
#include "testing/address_space.h"
#include "testing/env.h"

namespace vellamora {
namespace {

using testing::RecordingServer;

// Catalogue and table are two separate lists that must agree in length and order. The size check
// is an ASSERT because the loop reads tool_table() at the catalogue's indices and could otherwise
// run past its end.
TEST(McpDispatch, ToolTableFollowsTheCatalogue) {
  Json catalogue = build_tool_definitions();
  ASSERT_EQ(catalogue.size(), tool_table().size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) EXPECT_EQ(catalogue[i]["name"], tool_table()[i].name);
}

TEST(McpDispatch, ToolsListIsTheCatalogueUnderEachId) {
  RecordingServer recording;
  // An id need not be a number and comes back unchanged: a string with an escaped quote, null,
  // even an object. The repeated 1 shows that an id used before is answered again.
  const std::vector<std::string> ids = {"1", "\"a\\\"b\"", "null", "{\"k\":[2.5]}", "1"};
  for (const std::string& id : ids) {
    handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/list"})");
  }
  ASSERT_EQ(recording.lines.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Json expected = {{"jsonrpc", "2.0"}, {"id", *parse_json(ids[i]).value}, {"result", {{"tools", build_tool_definitions()}}}};
    EXPECT_EQ(recording.lines[i], json_compact(expected));
  }
}

TEST(McpDispatch, AResponseIsNeverAnswered) {
  RecordingServer recording;
  // A result or error member without a method marks a response. Its value may be null and its id
  // null or absent; the line is still dropped without a log entry.
  for (const char* line : {R"({"jsonrpc":"2.0","id":5,"result":{}})", R"({"id":5,"result":null})",
                           R"({"id":5,"error":{"code":-1,"message":"no"}})", R"({"id":5,"error":null})",
                           R"({"result":1})", R"({"id":null,"result":{},"params":{}})"}) {
    handle_mcp_line(recording.server, line);
  }
  EXPECT_TRUE(recording.lines.empty());
  EXPECT_TRUE(recording.logs.empty());
  // A method makes it a request again; an id alone is still an unknown method.
  handle_mcp_line(recording.server, R"({"id":6,"method":"ping","result":{}})");
  // The missing method counts as an empty name, which is why the message ends after the colon.
  handle_mcp_line(recording.server, R"({"id":7})");
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":6,"result":{}})");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found: "}})");
}

TEST(McpDispatch, DeepNestingIsAParseError) {
  RecordingServer recording;
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  handle_mcp_line(recording.server, deep);
  // The request object adds one level around these 126 arrays, so a depth of 127 still parses.
  std::string at_limit = std::string(126, '[') + std::string(126, ']');
  handle_mcp_line(recording.server, R"({"id":1,"method":"ping","params":)" + at_limit + "}");
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

// A ping whose params hold `values` values in all.
std::string ping_of_values(std::size_t values, const char* element) {
  // This start already holds five values: the request object, "2.0", 1, "ping" and the params
  // array; keys do not count. The loop therefore begins at 5, and ping_of_values(8, "0") gives the
  // params [0,0,0].
  std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[)";
  for (std::size_t i = 5; i < values; ++i) (line += element) += ',';
  // Turns the last comma into the closing bracket. With `values` at 5 or less there is no comma
  // and the opening bracket would be overwritten, so callers must ask for more.
  line.back() = ']';
  return line + "}";
}

TEST(McpDispatch, ALineOfTooManyValuesIsAParseError) {
  RecordingServer recording;
  // One value over the limit refuses the line, though it is valid JSON. The ping after it shows
  // that the server carries on.
  handle_mcp_line(recording.server, ping_of_values(kMaxLineValues + 1, "0"));
  handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":2,"result":{}})");
}

TEST(McpDispatchDeathTest, MemoryRunningOutOnALineIsAParseError) {
  if (!testing::kCanCapAddressSpace) GTEST_SKIP() << "the address space cannot be capped here";
  // This style runs the test binary afresh for the child instead of going on from a fork. The cap
  // and std::exit stay inside that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    RecordingServer recording;
    // Within the budget, but some 250 MB of tree.
    const std::string line = ping_of_values(4000000, "[]");
    // Capped only once the line of about 12 MB is built (4,000,000 times three bytes), so that it
    // is the parsing that runs out of the 160 MiB. Exit code 3 means the cap failed, 4 that the
    // answers were wrong.
    if (!testing::cap_address_space(std::size_t{160} << 20)) std::exit(3);
    handle_mcp_line(recording.server, line);
    handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    const bool right = recording.lines.size() == 2 &&
                       recording.lines[0] == R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})" &&
                       recording.lines[1] == R"({"jsonrpc":"2.0","id":2,"result":{}})";
    std::exit(right ? 0 : 4);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Not one of these reaches the app: nothing listens.
class McpCompressDispatch : public ::testing::Test {
 protected:
  // Declared before `recording`, so the environment is in place when the server is built and stays
  // until it is gone: members are built in order and destroyed in reverse.
  testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", ::testing::TempDir()};
  testing::ScopedEnv user_{"USERNAME", "mcp-dispatch-test"};
  testing::ScopedEnv app_{"VELLAMORA_APP", ::testing::TempDir() + "no-such-app"};
  RecordingServer recording;
};

TEST_F(McpCompressDispatch, RegisteredBeforeItsTaskRunsAndGoneAfter) {
  handle_mcp_line(recording.server, R"({"id":7,"method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})");
  handle_mcp_line(recording.server, R"({"id":"7","method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})");
  McpServerState& state = recording.server->state;
  // Nothing has driven recording.io yet, so these entries come from handle_mcp_line itself. A
  // cancellation on the very next line can therefore find its call.
  EXPECT_EQ(state.running_calls.size(), 2u);
  EXPECT_TRUE(state.running_calls.count("7"));
  EXPECT_TRUE(state.running_calls.count("\"7\""));
  EXPECT_EQ(state.open_calls.size(), 2u);
  EXPECT_TRUE(recording.lines.empty());
  // As if the jobs had reported their ids; another call's job stays.
  state.job_calls["j7"] = "7";
  state.job_calls["j\"7\""] = "\"7\"";
  state.job_calls["other"] = "8";
  recording.io.run();
  EXPECT_TRUE(state.running_calls.empty());
  EXPECT_TRUE(state.open_calls.empty());
  // The jobs mapped to the two finished keys are gone, and only the one of call 8 is left.
  EXPECT_EQ(state.job_calls, (std::map<std::string, std::string>{{"other", "8"}}));
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.line(0)["result"]["structuredContent"]["code"], "missingInput");
}

// Cancelled before its task had its turn, a call never starts: nothing is answered or logged.
TEST_F(McpCompressDispatch, ACancelledCallIsNotAnswered) {
  const char* compress = R"({"id":7,"method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})";
  handle_mcp_line(recording.server, compress);
  handle_mcp_line(recording.server, R"({"id":8,"method":"tools/call","params":{"name":"get_queue"}})");
  handle_mcp_line(recording.server, R"({"id":9,"method":"tools/call","params":{"name":"get_queue"}})");
  // Both cancellations arrive while the tasks of 7 and 8 still wait for io.run(). Call 9 is the
  // control that does run, and fails for want of an app.
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":8}})");
  // about and cancel_compression are answered at once: nothing is left to cancel.
  handle_mcp_line(recording.server, R"({"id":10,"method":"tools/call","params":{"name":"about"}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":10}})");
  recording.io.run();
  ASSERT_EQ(recording.lines.size(), 2u);
  // about was answered inside handle_mcp_line, so id 10 comes first although 9 was sent earlier.
  EXPECT_EQ(recording.line(0)["id"], 10);
  EXPECT_EQ(recording.line(1)["id"], 9);
  EXPECT_EQ(recording.line(1)["result"]["structuredContent"]["code"], "appUnavailable");
  std::size_t failures = 0;
  // The logs may hold other lines, such as the one naming a called tool, hence the count by
  // prefix.
  for (const auto& [level, message] : recording.logs) failures += message.starts_with("tool failed");
  EXPECT_EQ(failures, 1u);
  EXPECT_TRUE(recording.server->state.running_calls.empty());
  EXPECT_TRUE(recording.server->state.open_calls.empty());
}

TEST_F(McpCompressDispatch, ArgumentErrorRegistersNothing) {
  McpServerState& state = recording.server->state;
  // Mapped to the same key as the call below: had the refused call been registered and cleaned up,
  // this entry would have gone with it.
  state.job_calls["j1"] = "1";
  handle_mcp_line(recording.server, R"({"id":1,"method":"tools/call","params":{"name":"compress","arguments":{"cpuThreads":"2"}}})");
  EXPECT_TRUE(state.running_calls.empty());
  EXPECT_EQ(state.job_calls, (std::map<std::string, std::string>{{"j1", "1"}}));
  // Answered without io.run(), since the arguments are checked before a task could run.
  ASSERT_EQ(recording.lines.size(), 1u);
  EXPECT_EQ(recording.line(0)["result"]["isError"], true);
  EXPECT_EQ(recording.line(0)["result"]["structuredContent"]["message"], "cpuThreads must be a non-negative integer.");
  EXPECT_EQ(recording.logs, (std::vector<std::pair<std::string, std::string>>{
                                {"info", "tools/call compress"},
                                {"warn", "tool failed (usage): cpuThreads must be a non-negative integer."}}));
}

TEST(McpCancel, ByJobIdAndByRequestId) {
  RecordingServer recording;
  McpServerState& state = recording.server->state;
  auto [sender, receiver] = make_cancel_signal();
  state.running_calls.emplace("7", std::move(sender));
  state.job_calls["j1"] = "7";
  // The job is known but its call 8 has no sender in running_calls, so cancelling it gives false.
  state.job_calls["gone"] = "8";
  EXPECT_FALSE(cancel_job_by_id(state, "j2"));
  EXPECT_FALSE(cancel_job_by_id(state, "gone"));
  EXPECT_FALSE(cancel_job_by_id(state, " j1"));
  EXPECT_TRUE(cancel_job_by_id(state, "j1"));
  // A used sender stays registered, so a second cancel of the same job still reports true.
  EXPECT_TRUE(cancel_job_by_id(state, "j1"));
  EXPECT_TRUE(receiver.value());

  auto [sender7, receiver7] = make_cancel_signal();
  auto [sender_null, receiver_null] = make_cancel_signal();
  // The old sender is still stored under 7, and emplace would have kept it.
  state.running_calls.insert_or_assign("7", std::move(sender7));
  state.running_calls.emplace("null", std::move(sender_null));
  // This id is looked up as "7" with its quotes and the next one as 7.0; neither is the key 7.
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":"7"}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7.0}})");
  EXPECT_FALSE(receiver7.value());
  EXPECT_FALSE(receiver_null.value());
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7}})");
  EXPECT_TRUE(receiver7.value());
  // Without a requestId the key looked up is null, which reaches the call whose id is null.
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled"})");
  EXPECT_TRUE(receiver_null.value());
  // Minus zero is a float: its call is not the call of id 0.
  auto [sender_zero, receiver_zero] = make_cancel_signal();
  auto [sender_minus, receiver_minus] = make_cancel_signal();
  state.running_calls.emplace("0", std::move(sender_zero));
  state.running_calls.emplace("-0.0", std::move(sender_minus));
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":-0}})");
  EXPECT_TRUE(receiver_minus.value());
  EXPECT_FALSE(receiver_zero.value());
  EXPECT_TRUE(recording.lines.empty());
  EXPECT_TRUE(recording.logs.empty());
}

}  // namespace
}  // namespace vellamora
