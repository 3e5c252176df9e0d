// Set once by the mcp command; while set, every greeting names the client "mcp".
#pragma once

namespace vellamora {

inline bool mcp_mode = false;

}  // namespace vellamora
