/*
 * Feeds JSON-RPC lines to handle_mcp_line and compares what comes out, answers and log lines
 * alike, with a RecordingServer in place of standard output and the app's log. What the server
 * answers at once can be read straight after the call, while tool calls that run as tasks do
 * nothing until recording.io.run(). Most answers are compared as whole text, so the order of
 * members and the closing braces count as much as the values. The tests of running and cancelled
 * calls also look into server->state, or fill its maps by hand, with keys written as call_key
 * makes them: 7 for a number, "7" with its quotes for a string.
 */
#include "mcp/server.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/limits.h"
#include "base/version.h"
#include "mcp/catalogue.h"
#include "mcp/jsonrpc.h"
#include "mcp/tool_result.h"
#include "system/about.h"
#include "mcp/mcp_testing.h"
#include "mcp/tools.h"
#include "testing/address_space.h"
#include "testing/env.h"

namespace vellamora {
namespace {

using testing::RecordingServer;

// The two lists must agree in order as well as in names, since they are compared index by index.
// The size is asserted first, so the loop cannot read past the end of the shorter one.
TEST(McpDispatch, ToolTableFollowsTheCatalogue) {
  Json catalogue = build_tool_definitions();
  ASSERT_EQ(catalogue.size(), tool_table().size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) EXPECT_EQ(catalogue[i]["name"], tool_table()[i].name);
}

// The answer must equal, byte for byte, the compact text of a freshly built tree, whatever the id
// is.
TEST(McpDispatch, ToolsListIsTheCatalogueUnderEachId) {
  RecordingServer recording;
  // The quote inside the string must come back escaped, null counts as an id and gets its answer,
  // an object is echoed whole, and the repeated 1 is answered a second time like any other
  // request.
  const std::vector<std::string> ids = {"1", "\"a\\\"b\"", "null", "{\"k\":[2.5]}", "1"};
  for (const std::string& id : ids) {
    handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/list"})");
  }
  ASSERT_EQ(recording.lines.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The id is read back from its own text, so that the expected line writes it in the same
    // compact form as the server does.
    Json expected = {{"jsonrpc", "2.0"}, {"id", *parse_json(ids[i], kJsonMaxDepth, WideIntegers::AsFloat).value}, {"result", {{"tools", build_tool_definitions()}}}};
    EXPECT_EQ(recording.lines[i], json_compact(expected));
  }
}

// A bare member without braces around it, to be set among the members of a request's params. Where
// other members stand before it, the caller writes the comma.
const std::string kModernMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";
// The member that ends the result of a modern answer. Its two braces close serverInfo and _meta,
// so a caller still adds "}}" for the result and the message.
std::string server_info_meta() {
  return std::string(R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"vellamora","title":"Vellamora","version":")") +
         CLI_VERSION + "\"}}";
}

// Each era's tools/list is built once and reused, and the two are told apart by their id and
// their wrapping alone.
TEST(McpDispatch, ToolsListOfEachEraInterleaved) {
  // One server takes all four lines: the first two make each era's text, the last two must be
  // served from it unchanged.
  RecordingServer recording;
  const std::string modern = R"({"jsonrpc":"2.0","id":"m","method":"tools/list","params":{)" + kModernMeta + "}}";
  const std::string legacy = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  for (const std::string& line : {modern, legacy, modern, legacy}) handle_mcp_line(recording.server, line);
  ASSERT_EQ(recording.lines.size(), 4u);
  const std::string tools = json_compact(build_tool_definitions());
  // Both expected lines hold the same tools text. The modern one has resultType before it and the
  // cache members and server info after it, the legacy one nothing but the array.
  const std::string modern_line = R"({"jsonrpc":"2.0","id":"m","result":{"resultType":"complete","tools":)" + tools +
                                  R"(,"ttlMs":3600000,"cacheScope":"public",)" + server_info_meta() + "}}";
  const std::string legacy_line = R"({"jsonrpc":"2.0","id":1,"result":{"tools":)" + tools + "}}";
  EXPECT_EQ(recording.lines[0], modern_line);
  EXPECT_EQ(recording.lines[1], legacy_line);
  EXPECT_EQ(recording.lines[2], modern_line);
  EXPECT_EQ(recording.lines[3], legacy_line);
  EXPECT_TRUE(recording.logs.empty());
}

// Line in, lines out and log lines, for the methods of each era.
TEST(McpDispatch, MethodsOfEachEra) {
  const std::string meta = kModernMeta;
  const std::string info = server_info_meta();
  // One row is one input line with everything it may cause. An empty out means that nothing may be
  // written, an empty logs that nothing may be logged.
  struct Case {
    std::string line;
    // Expected lines in order. One that may be cut short must not end in "}", because that brace
    // is what marks a line to be compared whole.
    std::vector<std::string> out;
    // Level and message of each log line, in order.
    std::vector<std::pair<std::string, std::string>> logs;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{)" + meta + "}}",
       {std::string(R"({"jsonrpc":"2.0","id":1,"result":{"resultType":"complete","supportedVersions":["2026-07-28"],)") +
        R"("capabilities":{"tools":{"listChanged":false}},"instructions":")"},
       {}},
      {R"({"jsonrpc":"2.0","id":2,"method":"subscriptions/listen","params":{"notifications":{"toolsListChanged":true},)" +
           meta + "}}",
       {R"({"jsonrpc":"2.0","method":"notifications/subscriptions/acknowledged","params":{"notifications":{},"_meta":{"io.modelcontextprotocol/subscriptionId":2}}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":"s","method":"subscriptions/listen","params":{)" + meta + "}}",
       {R"({"jsonrpc":"2.0","id":"s","error":{"code":-32602,"message":"Invalid params: notifications must be an object."}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":3,"method":"subscriptions/listen","params":{"notifications":[],)" + meta + "}}",
       {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params: notifications must be an object."}})"},
       {}},
      // A listen without an id is a notification.
      {R"({"jsonrpc":"2.0","method":"subscriptions/listen","params":{"notifications":{},)" + meta + "}}", {}, {}},
      {R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{)" + meta + "}}",
       {R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method not found: initialize"}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":5,"method":"ping","params":{)" + meta + "}}",
       {R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found: ping"}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":6,"method":"logging/setLevel","params":{"level":"info",)" + meta + "}}",
       {R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"Method not found: logging/setLevel"}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"about","arguments":{},)" + meta + "}}",
       {R"({"jsonrpc":"2.0","id":7,"result":{"resultType":"complete","content":[{"type":"text","text":"{\n  \"name\": \"Vellamora\",)"},
       {{"info", "tools/call about"}}},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"nope",)" + meta + "}}",
       {R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"Unknown tool: nope"}})"},
       {{"info", "tools/call nope"}, {"warn", "Unknown MCP tool requested: nope"}}},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"cancel_compression","arguments":{"jobId":"x"},)" +
           meta + "}}",
       {R"({"jsonrpc":"2.0","id":9,"result":{"resultType":"complete","content":[{"type":"text","text":"{\n  \"jobId\": \"x\",\n  \"cancelled\": false\n}"}],"structuredContent":{"jobId":"x","cancelled":false},"isError":true,)" +
        info + "}}"},
       {{"info", "tools/call cancel_compression"}}},
      // An envelope fault answers before the method is looked at, and logs nothing.
      {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"about","_meta":{"io.modelcontextprotocol/protocolVersion":"2025-11-25"}}})",
       {R"({"jsonrpc":"2.0","id":10,"error":{"code":-32022,"message":"Unsupported protocol version: 2025-11-25","data":{"supported":["2026-07-28"],"requested":"2025-11-25"}}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":null,"method":"nothing","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32602,"message":"Invalid _meta: io.modelcontextprotocol/clientCapabilities is missing."}})"},
       {}},
      // The modern methods asked without a version: a legacy server's answer to a probe.
      {R"({"jsonrpc":"2.0","id":11,"method":"server/discover"})",
       {R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"Invalid _meta: io.modelcontextprotocol/protocolVersion is missing."}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":12,"method":"subscriptions/listen","params":{"notifications":{},"_meta":{}}})",
       {R"({"jsonrpc":"2.0","id":12,"error":{"code":-32602,"message":"Invalid _meta: io.modelcontextprotocol/protocolVersion is missing."}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":13,"method":"server/discover","params":{"_meta":[]}})",
       {R"({"jsonrpc":"2.0","id":13,"error":{"code":-32602,"message":"Invalid _meta: io.modelcontextprotocol/protocolVersion is missing."}})"},
       {}},
      {R"({"jsonrpc":"2.0","id":14,"method":"ping"})", {R"({"jsonrpc":"2.0","id":14,"result":{}})"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new server for each row, so neither lines nor cached results carry over from the row
    // before.
    RecordingServer recording;
    handle_mcp_line(recording.server, c.line);
    // Asserted, not just expected: the loop below indexes both lists with the same i.
    ASSERT_EQ(recording.lines.size(), c.out.size());
    for (std::size_t i = 0; i < c.out.size(); ++i) {
      // A line given cut short stands for its beginning: the rest is the catalogue's or the
      // about document's own text.
      if (recording.lines[i].size() > c.out[i].size() && c.out[i].back() != '}') {
        // For example, the server/discover row stops after the opening quote of instructions, so
        // just that much of the answer is compared.
        EXPECT_EQ(recording.lines[i].substr(0, c.out[i].size()), c.out[i]);
      } else {
        // An answer shorter than the expected text also lands here and fails, even where the row
        // was cut short.
        EXPECT_EQ(recording.lines[i], c.out[i]);
      }
      // The prefix comparison leaves the end of a cut line unchecked, so the tail is checked here
      // for modern results: the server info, then the 2 characters "}}" that close the result and
      // the message.
      if (c.out[i].find(R"("resultType")") != std::string::npos) {
        EXPECT_EQ(recording.lines[i].substr(recording.lines[i].size() - info.size() - 2), info + "}}");
      }
    }
    // The whole list is compared, so an extra log line fails a row just as a missing one does.
    EXPECT_EQ(recording.logs, c.logs);
  }
}

// The about result's text is made once per era: every answer is the line the tree would give.
TEST(McpDispatch, AboutIsTheLineOfItsTreeUnderEveryIdAndEra) {
  RecordingServer recording;
  const std::string modern_params = "{\"name\":\"about\"," + kModernMeta + "}";
  // Each era comes twice, the second time with another id: the first call makes the era's text and
  // the second one reuses it. That shows that no id has been kept in the stored text.
  const std::vector<std::pair<std::string, McpEra>> calls = {
      {"1", McpEra::legacy}, {"\"m\"", McpEra::modern}, {"{\"k\":[2.5]}", McpEra::legacy}, {"null", McpEra::modern}};
  for (const auto& [id, era] : calls) {
    const std::string params = era == McpEra::modern ? modern_params : std::string(R"({"name":"about"})");
    handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + params + "}");
  }
  ASSERT_EQ(recording.lines.size(), calls.size());
  // A second server that is sent the same ids and eras, but with a result tree built anew for each
  // call. Its lines are the reference for the stored ones.
  RecordingServer tree;
  for (const auto& [id, era] : calls) {
    send_jsonrpc_result(*tree.server, *parse_json(id, kJsonMaxDepth, WideIntegers::AsFloat).value, era,
                        make_tool_result(build_about_info(), false));
  }
  EXPECT_EQ(recording.lines, tree.lines);
}

// A legacy version the server knows is echoed. Anything else gets 2025-11-25: an unknown date, a
// number in place of a string, no version at all, and also 2026-07-28, which belongs to the modern
// era and is not agreed on by initialize.
TEST(McpDispatch, InitializeAnswersTheVersionAskedOrTheNewest) {
  struct Case {
    // JSON text of the whole params object, set into the line as it stands.
    const char* params;
    const char* answered;
  } cases[] = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"}, {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"}, {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"}, {R"({"protocolVersion":"1999-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":20251125})", "2025-11-25"},     {"{}", "2025-11-25"},
  };
  for (const Case& c : cases) {
    RecordingServer recording;
    handle_mcp_line(recording.server, std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + c.params + "}");
    ASSERT_EQ(recording.lines.size(), 1u) << c.params;
    EXPECT_EQ(recording.line(0)["result"]["protocolVersion"], c.answered) << c.params;
    EXPECT_EQ(json_compact(recording.line(0)["result"]["serverInfo"]),
              std::string(R"({"name":"vellamora","title":"Vellamora","version":")") + CLI_VERSION + "\"}");
    // The log names the version answered, not the one asked for: a request for 1999-01-01 logs
    // 2025-11-25.
    EXPECT_EQ(recording.logs, (std::vector<std::pair<std::string, std::string>>{
                                  {"info", std::string("Initialized session (protocol ") + c.answered + ")"}}));
  }
}

// A message without a method that has a result or an error member is a response, even if that
// member is null or the id is missing or null. Answering one could set two peers replying to each
// other.
TEST(McpDispatch, AResponseIsNeverAnswered) {
  RecordingServer recording;
  for (const char* line : {R"({"jsonrpc":"2.0","id":5,"result":{}})", R"({"id":5,"result":null})",
                           R"({"id":5,"error":{"code":-1,"message":"no"}})", R"({"id":5,"error":null})",
                           R"({"result":1})", R"({"id":null,"result":{},"params":{}})"}) {
    handle_mcp_line(recording.server, line);
  }
  EXPECT_TRUE(recording.lines.empty());
  EXPECT_TRUE(recording.logs.empty());
  // A method makes it a request again; an id alone is still an unknown method.
  handle_mcp_line(recording.server, R"({"id":6,"method":"ping","result":{}})");
  // With no method, result or error the line is still a request. Its method reads as empty, which
  // is why the expected message ends right after the colon and space.
  handle_mcp_line(recording.server, R"({"id":7})");
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":6,"result":{}})");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found: "}})");
}

TEST(McpDispatch, DeepNestingIsAParseError) {
  RecordingServer recording;
  // Far deeper than any limit on nesting would allow. The line must be refused with an ordinary
  // answer, under the id null because no id could be read from it.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  handle_mcp_line(recording.server, deep);
  // 126 arrays inside the message object make 127 levels, which must still be read. The same
  // server answers it, so the refused line before has done no lasting harm.
  std::string at_limit = std::string(126, '[') + std::string(126, ']');
  handle_mcp_line(recording.server, R"({"id":1,"method":"ping","params":)" + at_limit + "}");
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

// A ping whose params hold `values` values in all.
std::string ping_of_values(std::size_t values, const char* element) {
  // The line so far already holds five values: the message object, the version, the id, the method
  // and the params array. Member names are not counted.
  std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[)";
  // Starts at 5 for those values, so values = 8 adds three elements. Each element must itself be a
  // single value, as 0 and [] are.
  for (std::size_t i = 5; i < values; ++i) (line += element) += ',';
  // Turns the comma after the last element into the closing bracket. This needs at least one
  // element, so values must be 6 or more; with fewer it would overwrite the opening bracket.
  line.back() = ']';
  return line + "}";
}

TEST(McpDispatch, ALineOfTooManyValuesIsAParseError) {
  RecordingServer recording;
  // One value over the limit, so the count alone makes the line fail: it is neither deep nor
  // malformed.
  handle_mcp_line(recording.server, ping_of_values(kMaxLineValues + 1, "0"));
  handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":2,"result":{}})");
}

// The work runs in a child process, because a capped address space would hamper every test that
// came after it in the same process.
TEST(McpDispatchDeathTest, MemoryRunningOutOnALineIsAParseError) {
  if (!testing::kCanCapAddressSpace) GTEST_SKIP() << "the address space cannot be capped here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    RecordingServer recording;
    // Within the budget, but some 250 MB of tree.
    const std::string line = ping_of_values(4000000, "[]");
    // The cap of 160 MiB is set after the line has been built. The text takes about 12 MB, at 3
    // bytes for each "[],", so it is the parsed tree that runs into the cap. Exit code 3 means
    // that the cap could not be set.
    if (!testing::cap_address_space(std::size_t{160} << 20)) std::exit(3);
    handle_mcp_line(recording.server, line);
    // Sent with the cap still in place: the memory of the half-built tree must have been given
    // back for the server to go on answering.
    handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    const bool right = recording.lines.size() == 2 &&
                       recording.lines[0] == R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})" &&
                       recording.lines[1] == R"({"jsonrpc":"2.0","id":2,"result":{}})";
    // Code 4 tells wrong answers apart from a cap that failed.
    std::exit(right ? 0 : 4);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Not one of these reaches the app: nothing listens.
class McpCompressDispatch : public ::testing::Test {
 protected:
  // Members are built in the order they are declared and destroyed in reverse, so the environment
  // is set before the server exists and outlives it.
  testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", ::testing::TempDir()};
  testing::ScopedEnv user_{"USERNAME", "mcp-dispatch-test"};
  testing::ScopedEnv app_{"VELLAMORA_APP", ::testing::TempDir() + "no-such-app"};
  RecordingServer recording;
};

// The number 7 and the string "7" are two calls with two keys. Both are entered in the maps while
// their lines are handled, which lets a cancel on the very next line find them.
TEST_F(McpCompressDispatch, RegisteredBeforeItsTaskRunsAndGoneAfter) {
  handle_mcp_line(recording.server, R"({"id":7,"method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})");
  handle_mcp_line(recording.server, R"({"id":"7","method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})");
  McpServerState& state = recording.server->state;
  EXPECT_EQ(state.running_calls.size(), 2u);
  EXPECT_TRUE(state.running_calls.count("7"));
  EXPECT_TRUE(state.running_calls.count("\"7\""));
  EXPECT_EQ(state.open_calls.size(), 2u);
  EXPECT_TRUE(recording.lines.empty());
  // As if the jobs had reported their ids; another call's job stays.
  state.job_calls["j7"] = "7";
  state.job_calls["j\"7\""] = "\"7\"";
  state.job_calls["other"] = "8";
  // Runs both tasks to their end. Each takes out its own entries, and with them the job ids that
  // point to its key; the entry for call 8 belongs to neither and stays.
  recording.io.run();
  EXPECT_TRUE(state.running_calls.empty());
  EXPECT_TRUE(state.open_calls.empty());
  EXPECT_EQ(state.job_calls, (std::map<std::string, std::string>{{"other", "8"}}));
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.line(0)["result"]["structuredContent"]["code"], "missingInput");
}

// Cancelled before its task had its turn, a call never starts: nothing is answered or logged.
TEST_F(McpCompressDispatch, ACancelledCallIsNotAnswered) {
  // Three calls are waiting when the cancels arrive. Both kinds of task are covered, compress with
  // id 7 and get_queue with id 8, while 9 is left alone to show that a cancel reaches no call but
  // its own.
  const char* compress = R"({"id":7,"method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})";
  handle_mcp_line(recording.server, compress);
  handle_mcp_line(recording.server, R"({"id":8,"method":"tools/call","params":{"name":"get_queue"}})");
  handle_mcp_line(recording.server, R"({"id":9,"method":"tools/call","params":{"name":"get_queue"}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":8}})");
  // about and cancel_compression are answered at once: nothing is left to cancel.
  handle_mcp_line(recording.server, R"({"id":10,"method":"tools/call","params":{"name":"about"}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":10}})");
  recording.io.run();
  ASSERT_EQ(recording.lines.size(), 2u);
  // The about call was sent last but comes first, since it is answered while its line is handled
  // and 9 has to wait for io.run().
  EXPECT_EQ(recording.line(0)["id"], 10);
  EXPECT_EQ(recording.line(1)["id"], 9);
  EXPECT_EQ(recording.line(1)["result"]["structuredContent"]["code"], "appUnavailable");
  // Counts the failure lines in the log. The one expected is that of call 9, which found no app;
  // the cancelled calls must not log a failure.
  std::size_t failures = 0;
  for (const auto& [level, message] : recording.logs) failures += message.starts_with("tool failed");
  EXPECT_EQ(failures, 1u);
  EXPECT_TRUE(recording.server->state.running_calls.empty());
  EXPECT_TRUE(recording.server->state.open_calls.empty());
}

TEST_F(McpCompressDispatch, ArgumentErrorRegistersNothing) {
  McpServerState& state = recording.server->state;
  // A job entry under the key of the call about to fail. It must survive, because a call refused
  // for its arguments was not registered and so has nothing to clear away.
  state.job_calls["j1"] = "1";
  handle_mcp_line(recording.server, R"({"id":1,"method":"tools/call","params":{"name":"compress","arguments":{"cpuThreads":"2"}}})");
  EXPECT_TRUE(state.running_calls.empty());
  EXPECT_EQ(state.job_calls, (std::map<std::string, std::string>{{"j1", "1"}}));
  // Answered without io.run(): the arguments are checked while the line is handled, before any
  // task is started.
  ASSERT_EQ(recording.lines.size(), 1u);
  EXPECT_EQ(recording.line(0)["result"]["isError"], true);
  EXPECT_EQ(recording.line(0)["result"]["structuredContent"]["message"], "cpuThreads must be a non-negative integer.");
  EXPECT_EQ(recording.logs, (std::vector<std::pair<std::string, std::string>>{
                                {"info", "tools/call compress"},
                                {"warn", "tool failed (usage): cpuThreads must be a non-negative integer."}}));
}

// Covers both ways to cancel: by the app's job id, which leads through job_calls to the call's key
// and its sender, and by the request id in a notification. The senders are put into the map by
// hand, so no task runs.
TEST(McpCancel, ByJobIdAndByRequestId) {
  RecordingServer recording;
  McpServerState& state = recording.server->state;
  auto [sender, receiver] = make_cancel_signal();
  state.running_calls.emplace("7", std::move(sender));
  state.job_calls["j1"] = "7";
  // A job whose call is no longer running: the id is found but leads to no sender, so the cancel
  // reports false.
  state.job_calls["gone"] = "8";
  EXPECT_FALSE(cancel_job_by_id(state, "j2"));
  EXPECT_FALSE(cancel_job_by_id(state, "gone"));
  // Job ids are matched exactly, without trimming the space.
  EXPECT_FALSE(cancel_job_by_id(state, " j1"));
  EXPECT_TRUE(cancel_job_by_id(state, "j1"));
  // A second cancel of the same job is still true: the first one leaves the entries in place, and
  // the receiver is still there.
  EXPECT_TRUE(cancel_job_by_id(state, "j1"));
  EXPECT_TRUE(receiver.value());

  auto [sender7, receiver7] = make_cancel_signal();
  auto [sender_null, receiver_null] = make_cancel_signal();
  // Replaces the sender that was already used, so that the checks below start from a signal not
  // yet set.
  state.running_calls.insert_or_assign("7", std::move(sender7));
  state.running_calls.emplace("null", std::move(sender_null));
  // Neither of these may reach call 7: the string has the key "7" with its quotes, and 7.0 is a
  // float.
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":"7"}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7.0}})");
  EXPECT_FALSE(receiver7.value());
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7}})");
  EXPECT_TRUE(receiver7.value());
  // Only a string or an integer names a request: no requestId, null, floats (minus zero among
  // them) and other values cancel nothing.
  auto [sender_zero, receiver_zero] = make_cancel_signal();
  auto [sender_minus, receiver_minus] = make_cancel_signal();
  // Both zeros are registered, so that a request id of -0 would be noticed whichever of the two
  // keys it was turned into.
  state.running_calls.emplace("0", std::move(sender_zero));
  state.running_calls.emplace("-0.0", std::move(sender_minus));
  for (const char* params : {"", R"(,"params":{})", R"(,"params":{"requestId":null})", R"(,"params":{"requestId":-0})",
                             R"(,"params":{"requestId":true})", R"(,"params":{"requestId":[0]})", R"(,"params":[])"}) {
    handle_mcp_line(recording.server, std::string(R"({"method":"notifications/cancelled")") + params + "}");
  }
  EXPECT_FALSE(receiver_null.value());
  EXPECT_FALSE(receiver_minus.value());
  EXPECT_FALSE(receiver_zero.value());
  // The plain integer 0 does name a request, and reaches its own call without touching the one
  // under -0.0.
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":0}})");
  EXPECT_TRUE(receiver_zero.value());
  EXPECT_FALSE(receiver_minus.value());
  // Cancel notifications are silent whether they hit or miss: no answer and no log line.
  EXPECT_TRUE(recording.lines.empty());
  EXPECT_TRUE(recording.logs.empty());
}

}  // namespace
}  // namespace vellamora
