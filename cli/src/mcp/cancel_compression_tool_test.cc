/*
 * Calls the cancel tool directly against a recording server and checks its reply, the cancel
 * signals and the log. Each case gets a fresh server with two running calls, so one case cannot
 * cancel a call for the next.
 */
#include <gtest/gtest.h>

#include "mcp/mcp_testing.h"
#include "mcp/tools.h"

namespace vellamora {
namespace {

using testing::RecordingServer;

// The job id is the text as sent: no trimming of any white space, and a value of another kind
// is the empty text, never that value written out.
TEST(CancelCompressionTool, TakesTheJobIdAsSent) {
  // Only the exact text j1 matches; a space, a no-break space or a capital letter makes it another
  // id.
  struct Case {
    const char* arguments;
    const char* job_id;  // as answered
    bool cancelled;
  } cases[] = {
      {R"({"jobId":"j1"})", "j1", true},
      {R"({"jobId":" j1"})", " j1", false},
      {R"({"jobId":"j1 "})", "j1 ", false},
      {R"({"jobId":"j1\u00a0"})", "j1\u00a0", false},
      {R"({"jobId":"J1"})", "J1", false},
      {R"({"jobId":7})", "", false},
      {R"({"jobId":{}})", "", false},
      {R"({"jobId":["j1"]})", "", false},
  };
  for (const Case& c : cases) {
    RecordingServer recording;
    McpServerState& state = recording.server->state;
    auto [sender, receiver] = make_cancel_signal();
    auto [sender7, receiver7] = make_cancel_signal();
    state.running_calls.emplace("1", std::move(sender));
    state.running_calls.emplace("2", std::move(sender7));
    state.job_calls["j1"] = "1";
    // Job 7 exists so that a number wrongly turned into text would be noticed: {"jobId":7} would
    // then cancel call 2.
    state.job_calls["7"] = "2";

    answer_cancel_compression(ToolCall{Json(5), *parse_json(c.arguments, kJsonMaxDepth, WideIntegers::AsFloat).value, std::nullopt, recording.server, nullptr});

    ASSERT_EQ(recording.lines.size(), 1u) << c.arguments;
    const Json answer = recording.line(0);
    EXPECT_EQ(answer["id"], 5) << c.arguments;
    Json expected = Json::object();
    expected["jobId"] = c.job_id;
    expected["cancelled"] = c.cancelled;
    EXPECT_EQ(json_compact(answer["result"]["structuredContent"]), json_compact(expected)) << c.arguments;
    // A refused cancel is marked as an error in the result, yet the log must stay empty.
    EXPECT_EQ(answer["result"]["isError"], !c.cancelled) << c.arguments;
    EXPECT_EQ(receiver.value(), c.cancelled) << c.arguments;
    // No case may touch the second call, not even the one that sends the number 7.
    EXPECT_FALSE(receiver7.value()) << c.arguments;
    EXPECT_TRUE(recording.logs.empty()) << c.arguments;
  }
}

}  // namespace
}  // namespace vellamora
