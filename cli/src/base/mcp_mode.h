// Set once by the mcp command, before any task that greets the app exists; while set, every
// greeting names the client "mcp" instead of "cli".
#pragma once

#include <atomic>

namespace vellamora {

inline std::atomic<bool> mcp_mode{false};

}  // namespace vellamora
