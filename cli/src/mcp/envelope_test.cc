/*
 * Table-driven checks of how a request's era is told and which fault a modern envelope gets. Both
 * tests parse JSON text and run it through the real functions, so a new rule is covered by adding
 * a row. Fault rows pin code, message and data exactly, which means that rewording an error breaks
 * them.
 */
#include "mcp/envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/json.h"

namespace vellamora {
namespace {

using testing::parse_or_fail;

// Near misses stay legacy: a _meta that is no object, another protocol key alone, or the version
// under "meta" without the underscore. A null or older version still counts as modern, since its
// value is left for envelope_fault to refuse.
TEST(McpEnvelope, TheVersionKeyAloneMakesARequestModern) {
  struct Case {
    const char* params;
    McpEra era;
  } cases[] = {
      {"{}", McpEra::legacy},
      {"null", McpEra::legacy},
      {"[]", McpEra::legacy},
      {R"({"_meta":null})", McpEra::legacy},
      {R"({"_meta":[]})", McpEra::legacy},
      {R"({"_meta":{"progressToken":1}})", McpEra::legacy},
      {R"({"_meta":{"io.modelcontextprotocol/clientCapabilities":{}}})", McpEra::legacy},
      {R"({"meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})", McpEra::legacy},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})", McpEra::modern},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":null}})", McpEra::modern},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18"}})", McpEra::modern},
  };
  for (const Case& c : cases) EXPECT_EQ(request_era(parse_or_fail(c.params)), c.era) << c.params;
}

// Rows with two faults prove the order: a null version beside capabilities of 1 reports the
// version, and capabilities of [] beside a clientInfo of 1 report the capabilities. An unknown key
// such as "x" is accepted.
TEST(McpEnvelope, FaultsInTheirOrder) {
  // These two are bare members without braces, so rows can join them with commas into one object.
  const std::string good_caps = R"("io.modelcontextprotocol/clientCapabilities":{})";
  const std::string version = R"("io.modelcontextprotocol/protocolVersion":"2026-07-28")";
  struct Case {
    std::string meta;
    std::int64_t code;  // 0: no fault
    std::string message;
    std::string data;
  } cases[] = {
      {"{" + version + "," + good_caps + "}", 0, "", ""},
      {"{" + version + "," + good_caps +
           R"(,"io.modelcontextprotocol/clientInfo":{"name":"c"},"io.modelcontextprotocol/logLevel":"emergency","x":1})",
       0, "", ""},
      {R"({"io.modelcontextprotocol/protocolVersion":20260728})", -32602,
       "Invalid _meta: io.modelcontextprotocol/protocolVersion must be a string.", ""},
      {R"({"io.modelcontextprotocol/protocolVersion":null,"io.modelcontextprotocol/clientCapabilities":1})", -32602,
       "Invalid _meta: io.modelcontextprotocol/protocolVersion must be a string.", ""},
      // The version comes before the rest of the envelope.
      {R"({"io.modelcontextprotocol/protocolVersion":"2025-06-18"})", -32022,
       "Unsupported protocol version: 2025-06-18", R"({"supported":["2026-07-28"],"requested":"2025-06-18"})"},
      {R"({"io.modelcontextprotocol/protocolVersion":"","io.modelcontextprotocol/clientCapabilities":{}})", -32022,
       "Unsupported protocol version: ", R"({"supported":["2026-07-28"],"requested":""})"},
      {"{" + version + "}", -32602, "Invalid _meta: io.modelcontextprotocol/clientCapabilities is missing.", ""},
      {"{" + version + R"(,"io.modelcontextprotocol/clientCapabilities":null})", -32602,
       "Invalid _meta: io.modelcontextprotocol/clientCapabilities must be an object.", ""},
      {"{" + version + R"(,"io.modelcontextprotocol/clientCapabilities":[],"io.modelcontextprotocol/clientInfo":1})",
       -32602, "Invalid _meta: io.modelcontextprotocol/clientCapabilities must be an object.", ""},
      {"{" + version + "," + good_caps + R"(,"io.modelcontextprotocol/clientInfo":"me"})", -32602,
       "Invalid _meta: io.modelcontextprotocol/clientInfo must be an object.", ""},
      {"{" + version + "," + good_caps + R"(,"io.modelcontextprotocol/clientInfo":null})", -32602,
       "Invalid _meta: io.modelcontextprotocol/clientInfo must be an object.", ""},
      {"{" + version + "," + good_caps + R"(,"io.modelcontextprotocol/logLevel":"warn"})", -32602,
       "Invalid _meta: io.modelcontextprotocol/logLevel must be a log level.", ""},
      {"{" + version + "," + good_caps + R"(,"io.modelcontextprotocol/logLevel":"INFO"})", -32602,
       "Invalid _meta: io.modelcontextprotocol/logLevel must be a log level.", ""},
      {"{" + version + "," + good_caps + R"(,"io.modelcontextprotocol/logLevel":null})", -32602,
       "Invalid _meta: io.modelcontextprotocol/logLevel must be a log level.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta);
    // The parsed envelope is a temporary gone after this statement; the fault can be read below
    // because it owns its message and data.
    std::optional<JsonRpcFault> fault = envelope_fault(parse_or_fail(c.meta));
    if (c.code == 0) {
      EXPECT_FALSE(fault);
      continue;
    }
    // ASSERT, not EXPECT: the lines below dereference the fault, so a missing one has to end the
    // test here.
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, c.code);
    EXPECT_EQ(fault->message, c.message);
    // An empty expected string means that the fault carries no data at all, as any JSON value
    // prints as at least one character. Comparing compact text also fixes the key order,
    // "supported" before "requested".
    EXPECT_EQ(fault->data ? json_compact(*fault->data) : std::string(), c.data);
  }
}

}  // namespace
}  // namespace vellamora
