// The MCP server of `vellamora mcp`: JSON-RPC 2.0 over standard input and output, one message
// per line each way.
#pragma once

#include <memory>
#include <string_view>

#include <asio/awaitable.hpp>

#include "mcp/server_state.h"

namespace vellamora {

// Reads standard input until it ends, cannot be read or is not UTF-8, and returns at once:
// tool calls still running are left to the caller, which drops them.
asio::awaitable<void> run_mcp_server();

// Handles one input line (valid UTF-8, without its line end). Never waits: tool work is
// started as tasks that answer for themselves.
void handle_mcp_line(const std::shared_ptr<McpServer>& server, std::string_view line);

// The answer to a line too long to be read.
void answer_unreadable_line(McpServer& server);

}  // namespace vellamora
