// The tools the server answers: one row per tool in catalogue order, and the frame every tool
// task runs in. Adding a tool is a task in a file of its own and its row in tools.cc.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "base/json.h"
#include "mcp/server_state.h"

namespace vellamora {

// What the dispatch hands a tool: all of it owned by the call.
struct ToolCall {
  Json id;         // echoed unchanged in the answer
  Json arguments;  // params.arguments as sent, {} when absent
  std::optional<Json> progress_token;  // params._meta.progressToken, when present
  std::shared_ptr<McpServer> server;
};

// A tool's work: its value, or the failure it answers with.
using ToolTask = asio::awaitable<Result<Json>> (*)(ToolCall call);

// Runs `work` (a tool's task, made but not yet started) detached and answers `id` once it
// ends. Whatever escapes the task becomes its "internalError" result; the server goes on.
void spawn_tool_work(std::shared_ptr<McpServer> server, Json id, asio::awaitable<Result<Json>> work);

inline void spawn_tool_task(ToolCall call, ToolTask task) {
  std::shared_ptr<McpServer> server = call.server;
  Json id = call.id;
  spawn_tool_work(std::move(server), std::move(id), task(std::move(call)));
}

template <ToolTask Task>
void start_tool_task(ToolCall call) {
  spawn_tool_task(std::move(call), Task);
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
