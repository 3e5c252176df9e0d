// What the MCP server loop and its tool tasks share on the runtime thread: the running compress
// calls, the writer of standard output and the sender of log lines.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "base/cancel_signal.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/limits.h"
#include "base/byte_budget.h"
#include "mcp/turn_pool.h"

namespace vellamora {

// The revision family a request is written in: the legacy ones (the initialize handshake), or
// the modern one, whose requests carry their protocol version in params._meta. It travels with
// each request to its answer.
enum class McpEra { legacy, modern };

// A tool call whose task is running: once the client cancels the request, nothing more is
// written for it (MCP's receiver of a cancellation does not answer it).
struct CallGate {
  bool cancelled = false;
  // What a cancel does beyond closing the gate: stops the call's waits on the app.
  std::function<void()> on_cancel;
};

// Borrowed only for one lookup or update at a time, never across a wait.
struct McpServerState {
  // call_key of a running compress call to the sender of its cancel signal.
  std::map<std::string, CancelSender> running_calls;
  // The app's job id to the call_key of the compress call that runs it.
  std::map<std::string, std::string> job_calls;
  // call_key of every tool call whose task runs to its gate; of two running calls with one id,
  // the later one's.
  std::map<std::string, std::shared_ptr<CallGate>> open_calls;
};

// A tools/call request's id as compact JSON text: 7, "7" and 7.0 are three keys.
std::string call_key(const Json& id);

// Sets the cancel signal of the running compress call that reported this job id; true when
// the signal still reached its job.
bool cancel_job_by_id(McpServerState& state, const std::string& job_id);

// How much the server's calls may hold at the app and in memory.
struct McpLimits {
  std::size_t compress_connections = kMaxCompressConnections;
  std::size_t other_connections = kMaxOtherToolConnections;
  std::size_t app_line_bytes = kMaxBufferedAppLineBytes;
  std::size_t call_bytes = kMaxCallsMemory;
};

struct McpServer {
  explicit McpServer(const McpLimits& limits = {})
      : compress_turns(limits.compress_connections),
        other_turns(limits.other_connections),
        app_lines(limits.app_line_bytes),
        calls(limits.call_bytes) {}

  asio::any_io_executor executor;
  // Writes bytes of standard output at once; a message is whole when its "\n" is written, and
  // nothing else is written between the pieces of one message. Failures are ignored.
  std::function<void(std::string_view bytes)> write;
  // Hands one line to the app's log and never waits for it (the stdio server's one sender).
  std::function<void(const char* level, std::string message)> log;
  McpServerState state;
  // Times the waits of the app link and of compress jobs; null: the steady clock.
  Clock* clock = nullptr;
  // The compact text of the tools/list result of each era, made at its first use: the
  // catalogue never changes while the server runs.
  std::string tools_list_results[2];
  // The same for the about tool's result.
  std::string about_results[2];
  // Turns at the app for the connections of compress calls, which hold theirs for a whole job,
  // and of every other tool call.
  TurnPool compress_turns;
  TurnPool other_turns;
  // What the long lines from the app hold, over every connection of every call.
  ByteBudget app_lines;
  // What the calls in progress hold: past it a new call is refused at once.
  ByteBudget calls;
};

// The server of `vellamora mcp`: standard output, and log lines to the app over their own
// short connections.
std::shared_ptr<McpServer> make_stdio_mcp_server(const asio::any_io_executor& executor);

}  // namespace vellamora
