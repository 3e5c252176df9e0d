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
void send_jsonrpc_error(McpServer& server, const Json& id, std::int64_t code, std::string_view message);

}  // namespace vellamora
