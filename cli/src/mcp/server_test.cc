#include "mcp/server.h"

#include <gtest/gtest.h>

#include "mcp/catalogue.h"
#include "mcp/mcp_testing.h"
#include "mcp/tools.h"
#include "testing/env.h"

namespace vellamora {
namespace {

using testing::RecordingServer;

TEST(McpDispatch, ToolTableFollowsTheCatalogue) {
  Json catalogue = build_tool_definitions();
  ASSERT_EQ(catalogue.size(), tool_table().size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) EXPECT_EQ(catalogue[i]["name"], tool_table()[i].name);
}

TEST(McpDispatch, ToolsListIsTheCatalogue) {
  RecordingServer recording;
  handle_mcp_line(recording.server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  ASSERT_EQ(recording.lines.size(), 1u);
  Json expected = {{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"tools", build_tool_definitions()}}}};
  EXPECT_EQ(recording.lines[0], json_compact(expected));
}

TEST(McpDispatch, DeepNestingIsAParseError) {
  RecordingServer recording;
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  handle_mcp_line(recording.server, deep);
  std::string at_limit = std::string(126, '[') + std::string(126, ']');
  handle_mcp_line(recording.server, R"({"id":1,"method":"ping","params":)" + at_limit + "}");
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

// Not one of these reaches the app: nothing listens.
class McpCompressDispatch : public ::testing::Test {
 protected:
  testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", ::testing::TempDir()};
  testing::ScopedEnv user_{"USERNAME", "mcp-dispatch-test"};
  testing::ScopedEnv app_{"VELLAMORA_APP", ::testing::TempDir() + "no-such-app"};
  RecordingServer recording;
};

TEST_F(McpCompressDispatch, RegisteredBeforeItsTaskRunsAndGoneAfter) {
  handle_mcp_line(recording.server, R"({"id":7,"method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})");
  handle_mcp_line(recording.server, R"({"id":"7","method":"tools/call","params":{"name":"compress","arguments":{"inputs":["/x"]}}})");
  McpServerState& state = recording.server->state;
  EXPECT_EQ(state.running_calls.size(), 2u);
  EXPECT_TRUE(state.running_calls.count("7"));
  EXPECT_TRUE(state.running_calls.count("\"7\""));
  EXPECT_TRUE(recording.lines.empty());
  recording.io.run();
  EXPECT_TRUE(state.running_calls.empty());
  EXPECT_TRUE(state.job_calls.empty());
  ASSERT_EQ(recording.lines.size(), 2u);
  EXPECT_EQ(recording.line(0)["result"]["structuredContent"]["code"], "missingInput");
}

TEST_F(McpCompressDispatch, ArgumentErrorRegistersNothing) {
  McpServerState& state = recording.server->state;
  state.job_calls["j1"] = "1";
  handle_mcp_line(recording.server, R"({"id":1,"method":"tools/call","params":{"name":"compress","arguments":{"cpuThreads":"2"}}})");
  EXPECT_TRUE(state.running_calls.empty());
  EXPECT_EQ(state.job_calls, (std::map<std::string, std::string>{{"j1", "1"}}));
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
  state.job_calls["gone"] = "8";
  EXPECT_FALSE(cancel_job_by_id(state, "j2"));
  EXPECT_FALSE(cancel_job_by_id(state, "gone"));
  EXPECT_FALSE(cancel_job_by_id(state, " j1"));
  EXPECT_TRUE(cancel_job_by_id(state, "j1"));
  EXPECT_TRUE(cancel_job_by_id(state, "j1"));
  EXPECT_TRUE(receiver.value());

  auto [sender7, receiver7] = make_cancel_signal();
  auto [sender_null, receiver_null] = make_cancel_signal();
  state.running_calls.insert_or_assign("7", std::move(sender7));
  state.running_calls.emplace("null", std::move(sender_null));
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":"7"}})");
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7.0}})");
  EXPECT_FALSE(receiver7.value());
  EXPECT_FALSE(receiver_null.value());
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled","params":{"requestId":7}})");
  EXPECT_TRUE(receiver7.value());
  handle_mcp_line(recording.server, R"({"method":"notifications/cancelled"})");
  EXPECT_TRUE(receiver_null.value());
  EXPECT_TRUE(recording.lines.empty());
  EXPECT_TRUE(recording.logs.empty());
}

}  // namespace
}  // namespace vellamora
