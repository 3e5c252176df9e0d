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

// The MCP server's log lines held for the app, which takes them one at a time: a line that
// finds either reached is dropped, so calls faster than the app cost log lines, not memory. A
// line is counted from its queueing until its send is over.
inline constexpr std::size_t kMaxQueuedLogLines = 1000;
inline constexpr std::size_t kMaxQueuedLogBytes = std::size_t{1} << 20;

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

// Connections of the MCP server's tool calls open at the app at once: compress calls hold theirs
// for a whole job, so they take turns of their own and never hold up the other tools. Each
// connection holds its read buffers, so thousands of calls against a slow app would otherwise
// hold gigabytes.
inline constexpr std::size_t kMaxCompressConnections = 8;
inline constexpr std::size_t kMaxOtherToolConnections = 32;

// The lines from the app being gathered, across every connection at once: the per-line cap
// alone still lets a few connections whose app sends never-ending lines fill memory.
inline constexpr std::size_t kMaxBufferedAppLineBytes = std::size_t{1} << 30;

// What the MCP calls in progress, waiting or running, may hold together: past it a new call is
// refused at once rather than held. A call is charged what its request holds: the line, each
// of its values as a tree, and the call's own state.
inline constexpr std::size_t kMaxCallsMemory = std::size_t{1} << 30;
inline constexpr std::size_t kCallBytesPerValue = 64;
inline constexpr std::size_t kCallBytesOwn = 4096;

}  // namespace vellamora
