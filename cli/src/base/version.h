// The command line's version, shown by --version, in the about document and to MCP clients.
#pragma once

namespace vellamora {

inline constexpr const char* CLI_VERSION = "4.3.0";

}  // namespace vellamora
