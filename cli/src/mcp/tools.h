// The tools the server answers: one row per tool in catalogue order, and the frame every tool
// task runs in. Adding a tool is a task in a file of its own and its row in tools.cc.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "base/spawn.h"
#include "base/json.h"
#include "mcp/server_state.h"
#include "mcp/tool_result.h"

namespace vellamora {

// What the dispatch hands a tool: all of it owned by the call.
struct ToolCall {
  Json id;         // echoed unchanged in the answer
  Json arguments;  // params.arguments as sent, {} when absent
  std::optional<Json> progress_token;  // params._meta.progressToken, when present and not null
  std::shared_ptr<McpServer> server;
  // Set by the frame when the task starts: true once the client has cancelled the request.
  std::shared_ptr<const CallGate> gate;
  std::size_t bytes = 0;  // of its tools/call line: what it holds while it waits its turn
  McpEra era = McpEra::legacy;  // the request's, and so its answer's
};

// A tool's work: its value, or the failure it answers with.
using ToolTask = asio::awaitable<Result<Json>> (*)(ToolCall call);

// Holds the call's gate in the server's open calls for as long as its task lives, so that a
// notifications/cancelled for its id reaches it from the line after its tools/call on.
class OpenCall {
 public:
  OpenCall(std::shared_ptr<McpServer> server, const Json& id);
  OpenCall(OpenCall&& other) noexcept = default;
  OpenCall& operator=(OpenCall&&) = delete;
  ~OpenCall() { close(); }
  const std::shared_ptr<McpServer>& server() const { return server_; }
  const std::shared_ptr<CallGate>& gate() const { return gate_; }
  // Out of the open calls: a cancel for its id no longer reaches it.
  void close();

 private:
  std::shared_ptr<McpServer> server_;
  std::string key_;
  std::shared_ptr<CallGate> gate_;
};

template <class Value>
using ToolAnswer = void (*)(McpServer& server, const Json& id, McpEra era, Value value);

// Runs `work` (a tool's task, made but not yet started) detached and, once it ends, answers
// `id` in `era` with `answer`, or with the failure's result, unless the client cancelled the
// call meanwhile. Whatever escapes the task becomes its "internalError" result; the server
// goes on.
template <class Value>
void spawn_tool_work(OpenCall call, Json id, McpEra era, std::size_t bytes, asio::awaitable<Result<Value>> work,
                     ToolAnswer<Value> answer);

// The answer of a tool whose value is JSON: make_tool_result of it with isError false.
void answer_tool_value(McpServer& server, const Json& id, McpEra era, Json value);
// The failure's result (its "tool failed" log line goes out in any case).
void answer_tool_failure(McpServer& server, const Json& id, McpEra era, const CallGate& gate, const CliError& error);

inline void spawn_tool_task(ToolCall call, ToolTask task) {
  OpenCall open(call.server, call.id);
  call.gate = open.gate();
  Json id = call.id;
  const McpEra era = call.era;
  const std::size_t bytes = call.bytes;
  spawn_tool_work<Json>(std::move(open), std::move(id), era, bytes, task(std::move(call)), answer_tool_value);
}

template <ToolTask Task>
void start_tool_task(ToolCall call) {
  spawn_tool_task(std::move(call), Task);
}

// The error of a call refused at once because too many calls wait for the app.
CliError too_many_waiting_calls();

namespace detail {
struct ToolRun {
  bool answered = false;
  bool holds_slot = false;
};

template <class Value>
asio::awaitable<void> run_tool_work(OpenCall call, Json id, McpEra era, CallSlots::Turn turn,
                                    asio::awaitable<Result<Value>> work, ToolAnswer<Value> answer,
                                    std::shared_ptr<ToolRun> run) {
  std::shared_ptr<McpServer> server = call.server();
  std::shared_ptr<CallGate> gate = call.gate();
  // A call cancelled before its turn came never starts and is not answered.
  if (!co_await server->slots.wait(std::move(turn))) co_return;
  run->holds_slot = true;
  Result<Value> outcome = co_await std::move(work);
  run->holds_slot = false;
  server->slots.release();
  run->answered = true;
  call.close();
  if (!outcome) {
    answer_tool_failure(*server, id, era, *gate, outcome.error());
  } else if (!gate->cancelled) {
    answer(*server, id, era, std::move(outcome).value());
  }
}
}  // namespace detail

template <class Value>
void spawn_tool_work(OpenCall call, Json id, McpEra era, std::size_t bytes, asio::awaitable<Result<Value>> work,
                     ToolAnswer<Value> answer) {
  std::shared_ptr<McpServer> server = call.server();
  std::shared_ptr<CallGate> gate = call.gate();
  if (server->slots.refuses(bytes)) {
    answer_tool_failure(*server, id, era, *gate, too_many_waiting_calls());
    return;
  }
  auto run = std::make_shared<detail::ToolRun>();
  asio::any_io_executor executor = server->executor;
  CallSlots::Turn turn = server->slots.enter(bytes, gate);
  asio::awaitable<void> task =
      detail::run_tool_work<Value>(std::move(call), id, era, std::move(turn), std::move(work), answer, run);
  spawn_detached(executor, std::move(task), [server, gate, id = std::move(id), era, run](const TaskFailure& failure) {
    if (run->holds_slot) server->slots.release();
    // A throw after the answer went out must not answer twice.
    if (!run->answered) answer_tool_failure(*server, id, era, *gate, internal_tool_error(failure.what));
  });
}

struct ToolEntry {
  std::string_view name;
  // Answers at once or starts the call's task; never waits.
  void (*start)(ToolCall call);
};

// Every tool, in catalogue order.
std::span<const ToolEntry> tool_table();
const ToolEntry* find_tool(std::string_view name);

// The tasks and answers, each in its own file.
asio::awaitable<Result<Json>> run_get_capabilities_tool(ToolCall call);
void start_compress_tool(ToolCall call);
void answer_cancel_compression(ToolCall call);
void answer_about(ToolCall call);

// The information and maintenance tools: one request each, the app's reply passed on whole.
asio::awaitable<Result<Json>> run_inspect_media_tool(ToolCall call);
asio::awaitable<Result<Json>> run_get_history_tool(ToolCall call);
asio::awaitable<Result<Json>> run_get_queue_tool(ToolCall call);
asio::awaitable<Result<Json>> run_get_logs_tool(ToolCall call);
asio::awaitable<Result<Json>> run_clear_cache_tool(ToolCall call);
asio::awaitable<Result<Json>> run_clear_history_tool(ToolCall call);
asio::awaitable<Result<Json>> run_manage_queue_tool(ToolCall call);
// The preset and contract tools.
asio::awaitable<Result<Json>> run_list_presets_tool(ToolCall call);
asio::awaitable<Result<Json>> run_get_contract_schema_tool(ToolCall call);
asio::awaitable<Result<Json>> run_validate_contract_tool(ToolCall call);
asio::awaitable<Result<Json>> run_get_preset_tool(ToolCall call);
asio::awaitable<Result<Json>> run_create_preset_tool(ToolCall call);
asio::awaitable<Result<Json>> run_update_preset_tool(ToolCall call);
asio::awaitable<Result<Json>> run_delete_preset_tool(ToolCall call);
asio::awaitable<Result<Json>> run_set_default_preset_tool(ToolCall call);

}  // namespace vellamora
