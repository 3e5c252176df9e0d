// Bounds on what a peer or a file can make us hold in memory.
#pragma once

#include <cstddef>

namespace vellamora {

// One line from the app. Far above the largest real message (the app's expansion of 200,000
// files is about 100 MB), low enough that a line that never ends cannot exhaust memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t{512} * 1024 * 1024;

// One line from an MCP client. The largest real one is a contract sent inline, which as a file
// is held to kMaxDocumentBytes.
inline constexpr std::size_t kMaxMcpLineBytes = std::size_t{64} * 1024 * 1024;

// One JSON document the user names (a contract, a preset patch), from a file or standard input:
// far above any real one, and it keeps /dev/zero from filling memory.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{64} * 1024 * 1024;

// The values (every null, boolean, number, string, array and object) of one line from the app
// or from an MCP client. A byte cap alone lets a short line build a large tree: "[]," is three
// bytes of text and 64 of tree. Eight times the values of the app's expansion of 200,000 files
// (about 1,000,000), and the worst line within it builds about 1 GB: at most some 140 bytes a
// value, in the tree or in the typed records of the expand reply.
inline constexpr std::size_t kMaxLineValues = std::size_t{1} << 23;

// The values of one JSON document the user names, for the same reason. The same as a line's,
// so a contract that reads from a file reads when sent inline too.
inline constexpr std::size_t kMaxDocumentValues = kMaxLineValues;

// Tool calls of the MCP server that hold connections to the app at once (a compress call holds
// its for its whole job); the others wait their turn. Each connection holds its read buffers,
// so thousands of calls against a slow app would otherwise hold gigabytes.
inline constexpr std::size_t kMaxToolCallsAtApp = 32;

// The lines from the app being gathered, across every connection at once: the per-line cap
// alone still lets a few connections whose app sends never-ending lines fill memory.
inline constexpr std::size_t kMaxBufferedAppLineBytes = std::size_t{1} << 30;

// The request bytes of the MCP calls waiting for their turn at the app: past it a new call is
// refused at once rather than held.
inline constexpr std::size_t kMaxWaitingCallBytes = std::size_t{256} * 1024 * 1024;

}  // namespace vellamora
