// Bounds on what a peer or a file can make us hold in memory.
#pragma once

#include <cstddef>

namespace vellamora {

// One line from the app or from an MCP client. Far above the largest real message (the app's
// expansion of 200,000 files is about 100 MB), low enough that a line that never ends cannot
// exhaust memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t{512} * 1024 * 1024;

// One JSON document the user names (a contract, a preset patch), from a file or standard input:
// far above any real one, and it keeps /dev/zero from filling memory.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{64} * 1024 * 1024;

}  // namespace vellamora
