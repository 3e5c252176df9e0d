// The JSON-RPC 2.0 messages the MCP server writes, one compact line each.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "mcp/server_state.h"

namespace vellamora {

// The message as one line: every response and notification goes through here, so lines of
// different tasks never mix.
void write_mcp_message(McpServer& server, const Json& message);
void send_jsonrpc_result(McpServer& server, const Json& id, Json result);
// A result as its era writes it: the legacy result unchanged, or the modern one with
// "resultType":"complete" first and the server's info in "_meta" last.
void send_jsonrpc_result(McpServer& server, const Json& id, McpEra era, Json result);
void send_jsonrpc_error(McpServer& server, const Json& id, std::int64_t code, std::string_view message,
                        const Json* data = nullptr);

// {"name":"vellamora","title":"Vellamora","version":...}: the initialize serverInfo, and what
// every modern result names under "_meta".
Json mcp_server_info();
// The modern result's last member as compact text without its braces:
// "_meta":{"io.modelcontextprotocol/serverInfo":{...}}.
const std::string& modern_result_meta_member();
// `result` (an object) with the modern era's first and last members around its own.
Json modern_result(Json result);

}  // namespace vellamora
