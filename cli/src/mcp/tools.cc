#include "mcp/tools.h"

#include <array>
#include <utility>

#include "base/spawn.h"
#include "mcp/tool_result.h"
#include "mcp/watched_folder_tool.h"

namespace vellamora {
namespace {

asio::awaitable<void> run_and_answer(std::shared_ptr<McpServer> server, Json id, asio::awaitable<Result<Json>> work,
                                     std::shared_ptr<bool> answered) {
  Result<Json> outcome = co_await std::move(work);
  *answered = true;
  finish_tool_call(*server, id, std::move(outcome));
}

constexpr std::array kTools = {
    ToolEntry{"compress", start_compress_tool},
    ToolEntry{"list_presets", start_tool_task<run_list_presets_tool>},
    ToolEntry{"get_contract_schema", start_tool_task<run_get_contract_schema_tool>},
    ToolEntry{"validate_contract", start_tool_task<run_validate_contract_tool>},
    ToolEntry{"get_preset", start_tool_task<run_get_preset_tool>},
    ToolEntry{"create_preset", start_tool_task<run_create_preset_tool>},
    ToolEntry{"update_preset", start_tool_task<run_update_preset_tool>},
    ToolEntry{"delete_preset", start_tool_task<run_delete_preset_tool>},
    ToolEntry{"set_default_preset", start_tool_task<run_set_default_preset_tool>},
    ToolEntry{"list_watched_folders", start_tool_task<watched_folder_tool_task<WatchedFolderToolAction::List>>},
    ToolEntry{"add_watched_folder", start_tool_task<watched_folder_tool_task<WatchedFolderToolAction::Add>>},
    ToolEntry{"update_watched_folder", start_tool_task<watched_folder_tool_task<WatchedFolderToolAction::Update>>},
    ToolEntry{"remove_watched_folder", start_tool_task<watched_folder_tool_task<WatchedFolderToolAction::Remove>>},
    ToolEntry{"get_capabilities", start_tool_task<run_get_capabilities_tool>},
    ToolEntry{"inspect_media", start_tool_task<run_inspect_media_tool>},
    ToolEntry{"get_history", start_tool_task<run_get_history_tool>},
    ToolEntry{"get_queue", start_tool_task<run_get_queue_tool>},
    ToolEntry{"get_logs", start_tool_task<run_get_logs_tool>},
    ToolEntry{"about", answer_about},
    ToolEntry{"clear_cache", start_tool_task<run_clear_cache_tool>},
    ToolEntry{"clear_history", start_tool_task<run_clear_history_tool>},
    ToolEntry{"manage_queue", start_tool_task<run_manage_queue_tool>},
    ToolEntry{"cancel_compression", answer_cancel_compression},
};

}  // namespace

void spawn_tool_work(std::shared_ptr<McpServer> server, Json id, asio::awaitable<Result<Json>> work) {
  auto answered = std::make_shared<bool>(false);
  asio::any_io_executor executor = server->executor;
  asio::awaitable<void> task = run_and_answer(server, id, std::move(work), answered);
  spawn_detached(executor, std::move(task),
                 [server, id = std::move(id), answered](const TaskFailure& failure) {
                   // A throw after the answer went out must not answer twice.
                   if (!*answered) finish_tool_call(*server, id, internal_tool_error(failure.what));
                 });
}

std::span<const ToolEntry> tool_table() { return kTools; }

const ToolEntry* find_tool(std::string_view name) {
  for (const ToolEntry& entry : kTools) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace vellamora
