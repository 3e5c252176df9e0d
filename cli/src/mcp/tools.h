// The tools the server answers: one row per tool in catalogue order, and the frame every tool
// task runs in. Adding a tool is a task in a file of its own and its row in tools.cc.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>

#include "base/error.h"
#include "base/spawn.h"
#include "base/json.h"
#include "base/byte_budget.h"
#include "mcp/call_access.h"
#include "mcp/server_state.h"
#include "mcp/tool_result.h"

namespace vellamora {

// What the dispatch hands a tool: all of it owned by the call.
struct ToolCall {
  Json id;         // echoed unchanged in the answer
  OwnedJson arguments;  // params.arguments as sent, {} when absent
  std::optional<Json> progress_token;  // params._meta.progressToken, when present and not null
  std::shared_ptr<McpServer> server;
  // Set by the frame when the task starts: true once the client has cancelled the request.
  std::shared_ptr<const CallGate> gate;
  // What its request holds (mcp_call_charge): charged against the server's budget of calls
  // until the call ends.
  std::size_t charge = 0;
  McpEra era = McpEra::legacy;  // the request's, and so its answer's
  // Set by the frame: the call's turns at the app and its budget for long lines, to hand to the
  // app link beside the clock. Null: the app to itself.
  std::shared_ptr<McpCallAccess> access;
};

// What a call of a tools/call line of `bytes` bytes and `values` JSON values is charged.
std::size_t mcp_call_charge(std::size_t bytes, std::size_t values);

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

// What a cancel of a running call stops. Either way its waits for a turn end at once and
// nothing more is written for it.
enum class OnCancel {
  // The whole task: its waits on the app (a busy pipe, the greeting, its reply) end and its
  // connections close. A request already written may still be carried out by the app.
  stop_task,
  // Nothing more: the task stops its own work (a compress job has its job cancelled at the app).
  leave_to_task,
};

// The start of a call's run: its place in the open calls, its charge taken and its access to
// the app made for `pool`; none when the budget of calls is spent, the call then answered
// "Too many calls are waiting for Vellamora. Try again later.".
struct CallStart {
  OpenCall open;
  ByteCharge charge;
  std::shared_ptr<McpCallAccess> access;
};
std::optional<CallStart> start_call(ToolCall& call, TurnPool& pool);

// Runs `work` (a tool's task, made but not yet started) detached and, once it ends, answers
// `id` in `era` with `answer`, or with the failure's result, unless the client cancelled the
// call meanwhile. Whatever escapes the task becomes its "internalError" result; the server
// goes on. The call's charge and access are held until the task ends.
template <class Value>
void spawn_tool_work(CallStart start, Json id, McpEra era, asio::awaitable<Result<Value>> work,
                     ToolAnswer<Value> answer, OnCancel on_cancel);

// The answer of a tool whose value is JSON: make_tool_result of it with isError false.
void answer_tool_value(McpServer& server, const Json& id, McpEra era, Json value);
// The failure's result and its "tool failed" log line; nothing at all once the call is
// cancelled.
void answer_tool_failure(McpServer& server, const Json& id, McpEra era, const CallGate& gate, const CliError& error);

inline void spawn_tool_task(ToolCall call, ToolTask task) {
  std::optional<CallStart> start = start_call(call, call.server->other_turns);
  if (!start) return;
  Json id = call.id;
  const McpEra era = call.era;
  spawn_tool_work<Json>(std::move(*start), std::move(id), era, task(std::move(call)), answer_tool_value,
                        OnCancel::stop_task);
}

template <ToolTask Task>
void start_tool_task(ToolCall call) {
  spawn_tool_task(std::move(call), Task);
}

// The error of a call refused at once because too many calls wait for the app.
CliError too_many_waiting_calls();

namespace detail {
template <class Value>
asio::awaitable<void> run_tool_work(CallStart start, Json id, McpEra era, asio::awaitable<Result<Value>> work,
                                    ToolAnswer<Value> answer, std::shared_ptr<bool> answered) {
  std::shared_ptr<McpServer> server = start.open.server();
  std::shared_ptr<CallGate> gate = start.open.gate();
  Result<Value> outcome = co_await std::move(work);
  *answered = true;
  start.open.close();
  if (!outcome) {
    answer_tool_failure(*server, id, era, *gate, outcome.error());
  } else if (!gate->cancelled) {
    answer(*server, id, era, std::move(outcome).value());
  }
}
}  // namespace detail

template <class Value>
void spawn_tool_work(CallStart start, Json id, McpEra era, asio::awaitable<Result<Value>> work,
                     ToolAnswer<Value> answer, OnCancel on_cancel) {
  std::shared_ptr<McpServer> server = start.open.server();
  std::shared_ptr<CallGate> gate = start.open.gate();
  auto stop = on_cancel == OnCancel::stop_task ? std::make_shared<asio::cancellation_signal>() : nullptr;
  gate->on_cancel = [access = std::weak_ptr<McpCallAccess>(start.access),
                     signal = std::weak_ptr<asio::cancellation_signal>(stop)] {
    if (std::shared_ptr<McpCallAccess> held = access.lock()) held->stop_waiting();
    if (std::shared_ptr<asio::cancellation_signal> held = signal.lock()) held->emit(asio::cancellation_type::terminal);
  };
  auto answered = std::make_shared<bool>(false);
  asio::any_io_executor executor = server->executor;
  asio::awaitable<void> task =
      detail::run_tool_work<Value>(std::move(start), id, era, std::move(work), answer, answered);
  auto on_failure = [server, gate, id = std::move(id), era, answered](const TaskFailure& failure) {
    // A throw after the answer went out must not answer twice.
    if (!*answered) answer_tool_failure(*server, id, era, *gate, internal_tool_error(failure.what));
  };
  if (stop) {
    spawn_detached(executor, std::move(task), stop->slot(), [stop, on_failure](const TaskFailure& failure) {
      on_failure(failure);
    });
  } else {
    spawn_detached(executor, std::move(task), std::move(on_failure));
  }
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
