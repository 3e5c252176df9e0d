// The mcp command: the MCP server on standard input and output.
#pragma once

#include <asio/awaitable.hpp>

namespace vellamora {

// Serves until standard input ends, then returns 0 at once: tool calls still running are
// dropped unanswered with the process, and a compression they started is not cancelled.
asio::awaitable<int> run_mcp_command();

}  // namespace vellamora
