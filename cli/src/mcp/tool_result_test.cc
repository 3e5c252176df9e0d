/*
 * Checks what a tool call answers, from a single make_tool_result up to the complete lines a
 * server writes. The first tests call the functions directly, mostly from tables of JSON text. The
 * last two go through finish_tool_call and spawn_tool_task with a RecordingServer, whose recorded
 * lines and logs are then compared. The task test must run the recording's io before it looks at
 * any answer.
 */
#include "mcp/tool_result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "base/json_reader.h"
#include "base/version.h"

#include "mcp/mcp_testing.h"
#include "mcp/tools.h"

namespace vellamora {
namespace {

TEST(ToolResult, TextIsTheIndentedValue) {
  Json empty = make_tool_result(Json::object(), false);
  // Compared as text, so the order of the keys is fixed too.
  EXPECT_EQ(json_compact(empty), R"({"content":[{"type":"text","text":"{}"}],"structuredContent":{},"isError":false})");
  Json value = *parse_json(R"({"b":[1,{}],"a":"x"})", kJsonMaxDepth, WideIntegers::AsFloat).value;
  Json result = make_tool_result(value, true);
  // "b" stays before "a": keys keep the order in which they were read. The empty object remains on
  // one line.
  EXPECT_EQ(result["content"][0]["text"], "{\n  \"b\": [\n    1,\n    {}\n  ],\n  \"a\": \"x\"\n}");
  EXPECT_EQ(result["structuredContent"], value);
  EXPECT_EQ(result["isError"], true);
}

TEST(ToolResult, ValueThatIsNoObjectStaysInTheTextOnly) {
  for (const char* text : {"[1,2]", "\"words\"", "3", "null", "true"}) {
    Json value = *parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat).value;
    Json result = make_tool_result(value, false);
    EXPECT_FALSE(result.contains("structuredContent")) << text;
    EXPECT_EQ(result["content"][0]["text"], json_pretty(value)) << text;
    // The two members are content and isError, so structuredContent is left out and not set to
    // null.
    EXPECT_EQ(result.size(), 2u) << text;
  }
}

// Read as MCP lines are read, since a float's rounding belongs to the reader.
TEST(ToolResult, WholeNumbersAsASchemaCheckingClientSeesThem) {
  // The limits differ by spelling: digits alone reach 18446744073709551615, whereas a float stops
  // at 9007199254740991.0 and the next whole number, 9007199254740992.0, is refused. Rounding
  // happens before the check, so 1.0000000000000001 counts as 1 and 1e-400 as 0, though neither
  // text is a whole number.
  struct Case {
    const char* text;
    std::optional<std::uint64_t> whole;
  } cases[] = {
      {"0", 0u},
      {"7", 7u},
      {"18446744073709551615", UINT64_MAX},
      {"2.0", 2u},
      {"1e1", 10u},
      {"1E+1", 10u},
      {"-0", 0u},
      {"-0.0", 0u},
      {"-0e5", 0u},
      {"0.0", 0u},
      {"9007199254740991.0", 9007199254740991u},
      {"9.007199254740991e15", 9007199254740991u},
      {"1.0000000000000001", 1u},
      {"1e-400", 0u},
      {"9007199254740992.0", std::nullopt},
      {"1e19", std::nullopt},
      {"1e20", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1e308", std::nullopt},
      {"2.5", std::nullopt},
      {"0.5", std::nullopt},
      {"1e-1", std::nullopt},
      {"-1", std::nullopt},
      {"-1.0", std::nullopt},
      {"-9223372036854775808", std::nullopt},
      {R"("4")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {R"({"n":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Json> value = read_json_text(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(non_negative_whole_number(*value), c.whole) << c.text;
  }
}

TEST(ToolResult, RequiredStringArgument) {
  // No value means refusal. Only the ends are trimmed, including the wide space U+3000, so "a b"
  // keeps its inner space. The key must match in case, and a list that merely contains the name is
  // no match.
  struct Case {
    const char* arguments;
    std::optional<std::string> value;
  } cases[] = {
      {R"({"idOrName": "  Web\u3000"})", "Web"},
      {R"({"idOrName": "a b"})", "a b"},
      {R"({"idOrName": " \t "})", std::nullopt},
      {R"({"idOrName": null})", std::nullopt},
      {R"({"idOrName": 5})", std::nullopt},
      {R"({"idOrName": ["Web"]})", std::nullopt},
      {R"({"IdOrName": "Web"})", std::nullopt},
      {R"(["idOrName"])", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::string> got = required_string_argument(*parse_json(c.arguments, kJsonMaxDepth, WideIntegers::AsFloat).value, "idOrName");
    if (c.value) {
      ASSERT_TRUE(got) << c.arguments;
      EXPECT_EQ(*got, *c.value);
    } else {
      ASSERT_FALSE(got) << c.arguments;
      EXPECT_EQ(got.error().message, "Give idOrName.");
      EXPECT_EQ(got.error().code_word(), "usage");
      EXPECT_EQ(got.error().exit_code, 2);
    }
  }
}

TEST(ToolResult, FailureIsLoggedAndAnsweredAsAResult) {
  testing::RecordingServer recording;
  // The same failure is sent in both eras, so apart from the id the two lines can differ only in
  // what the era adds.
  finish_tool_call(*recording.server, Json("id-1"), McpEra::legacy, new_cli_error(4, "toolsNotReady", "Not yet."));
  finish_tool_call(*recording.server, Json(2), McpEra::modern, new_cli_error(4, "toolsNotReady", "Not yet."));
  // The error document appears twice, indented and escaped in the text and as an object in
  // structuredContent. The exit code 4 is in neither.
  const std::string result =
      R"("content":[{"type":"text","text":"{\n  \"status\": \"error\",\n  \"code\": \"toolsNotReady\",\n  \"message\": \"Not yet.\"\n}"}],"structuredContent":{"status":"error","code":"toolsNotReady","message":"Not yet."},"isError":true)";
  ASSERT_EQ(recording.lines.size(), 2u);
  // Legacy carries the bare result, while modern puts resultType before it and _meta after it. The
  // ids keep their kind, a string here and a number in the next line.
  EXPECT_EQ(recording.lines[0], R"({"jsonrpc":"2.0","id":"id-1","result":{)" + result + "}}");
  EXPECT_EQ(recording.lines[1], R"({"jsonrpc":"2.0","id":2,"result":{"resultType":"complete",)" + result +
                                    R"(,"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"vellamora","title":"Vellamora","version":")" +
                                    CLI_VERSION + R"("}}}})");
  ASSERT_EQ(recording.logs.size(), 2u);
  EXPECT_EQ(recording.logs[0], (std::pair<std::string, std::string>{"warn", "tool failed (toolsNotReady): Not yet."}));
}

asio::awaitable<Result<Json>> throwing_tool(ToolCall) {
  throw std::runtime_error("the reader broke");
  // Never reached, but it makes the function a coroutine. Without it the exception would leave the
  // plain call inside spawn_tool_task, not the running task.
  co_return Json::object();
}

// Hands its arguments back, so the answer shows which call it belongs to.
asio::awaitable<Result<Json>> working_tool(ToolCall call) { co_return call.arguments; }

TEST(ToolTask, WhatEscapesATaskIsItsInternalError) {
  testing::RecordingServer recording;
  // The null pointer is the gate, which start_call fills in, and 1000 is the charge.
  spawn_tool_task(ToolCall{Json(1), Json::object(), std::nullopt, recording.server, nullptr, 1000}, throwing_tool);
  spawn_tool_task(ToolCall{Json(2), *parse_json(R"({"k":1})", kJsonMaxDepth, WideIntegers::AsFloat).value, std::nullopt,
                           recording.server, nullptr, 2000},
                  working_tool);
  // start_call takes the charge before the task has run, so both are held already: 1000 + 2000 =
  // 3000.
  EXPECT_EQ(recording.server->calls.held(), 3000u);
  recording.io.run();
  // However each ended, neither holds anything afterwards.
  EXPECT_EQ(recording.server->calls.held(), 0u);
  // Both ids are gone as well, the failed call's included: its OpenCall is closed by the
  // destructor, since the exception skips the explicit close.
  EXPECT_TRUE(recording.server->state.open_calls.empty());
  ASSERT_EQ(recording.lines.size(), 2u);
  // Each call is answered once, in the order the tasks end.
  const bool failed_first = recording.line(0)["id"] == 1;
  // The test does not rely on which task ends first, so the lines are matched by id.
  Json failed = recording.line(failed_first ? 0 : 1);
  Json worked = recording.line(failed_first ? 1 : 0);
  EXPECT_EQ(failed["id"], 1);
  EXPECT_EQ(worked["id"], 2);
  EXPECT_EQ(failed["result"]["structuredContent"],
            *parse_json(R"({"status":"error","code":"internalError","message":"Internal error: the reader broke"})", kJsonMaxDepth, WideIntegers::AsFloat).value);
  EXPECT_EQ(failed["result"]["isError"], true);
  EXPECT_EQ(worked["result"]["structuredContent"], *parse_json(R"({"k":1})", kJsonMaxDepth, WideIntegers::AsFloat).value);
  // Only the failure is logged, the working call leaves no entry.
  ASSERT_EQ(recording.logs.size(), 1u);
  EXPECT_EQ(recording.logs[0].second, "tool failed (internalError): Internal error: the reader broke");
}

}  // namespace
}  // namespace vellamora
