/*
 * Maps a tool's name to the function that starts it and holds the shared steps at both ends of a
 * call. start_call enters the call's gate, takes its charge and makes its access to the app, in
 * that order. The CallStart it returns has to live as long as the task, because it owns all three.
 * At the end answer_tool_failure looks at the gate itself, whereas answer_tool_value leaves that
 * check to its caller.
 */
#include "mcp/tools.h"

#include <array>
#include <optional>
#include <utility>

#include "base/limits.h"
#include "mcp/jsonrpc.h"
#include "mcp/tool_result.h"
#include "mcp/watched_folder_tool.h"

namespace vellamora {
namespace {

// The array's size is deduced, so a new row needs no count. start_tool_task takes the task as a
// template argument, which turns each one into a plain function pointer that fits ToolEntry.
// compress, about and cancel_compression bring start functions of their own.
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

OpenCall::OpenCall(std::shared_ptr<McpServer> server, const Json& id)
    : server_(std::move(server)), key_(call_key(id)), gate_(std::make_shared<CallGate>()) {
  // If the id is still open, the newer gate replaces the older one, and a cancel by that id then
  // finds the newer call.
  server_->state.open_calls.insert_or_assign(key_, gate_);
}

void OpenCall::close() {
  // A closed or moved-from OpenCall has no server. start_call moves its local into CallStart, so
  // without this check that local's destructor would go through a null pointer.
  if (!server_) return;
  // By key, as the compress call's cancel sender: of two calls with one id, the first to end
  // takes the id out for both.
  server_->state.open_calls.erase(key_);
  server_.reset();
}

CliError too_many_waiting_calls() {
  return new_cli_error(4, "appUnavailable", "Too many calls are waiting for Vellamora. Try again later.");
}

void answer_tool_value(McpServer& server, const Json& id, McpEra era, Json value) {
  send_jsonrpc_result(server, id, era, make_tool_result(std::move(value), false));
}

void answer_tool_failure(McpServer& server, const Json& id, McpEra era, const CallGate& gate, const CliError& error) {
  // Most failures of a cancelled call are the cancel itself: the call is heard of no more.
  if (gate.cancelled) return;
  send_jsonrpc_result(server, id, era, tool_error_result(server, error));
}

std::size_t mcp_call_charge(std::size_t bytes, std::size_t values) {
  // Values are charged beside bytes, so of two lines of equal length the one with more values
  // costs more. 100 bytes with 10 values cost 100 + 10 * kCallBytesPerValue + kCallBytesOwn.
  return bytes + values * kCallBytesPerValue + kCallBytesOwn;
}

std::optional<CallStart> start_call(ToolCall& call, TurnPool& pool) {
  McpServer& server = *call.server;
  // The pointer is copied, not moved: server refers to what it points at, and the task still needs
  // call.server.
  OpenCall open(call.server, call.id);
  call.gate = open.gate();
  if (!server.calls.try_take(call.charge)) {
    answer_tool_failure(server, call.id, call.era, *open.gate(), too_many_waiting_calls());
    // Leaving here destroys open, which takes the id out of the open calls again. No charge was
    // taken, so none is given back.
    return std::nullopt;
  }
  ByteCharge charge(server.calls, call.charge);
  // Shared by the tool, through call, and by CallStart. The cancel handler holds it only weakly,
  // so the copy in CallStart keeps it within a cancel's reach until the task ends.
  call.access = std::make_shared<McpCallAccess>(pool, server.app_lines, call.gate);
  return CallStart{std::move(open), std::move(charge), call.access};
}

std::span<const ToolEntry> tool_table() { return kTools; }

const ToolEntry* find_tool(std::string_view name) {
  for (const ToolEntry& entry : kTools) {
    // The match is exact, including case. The returned pointer leads into the static table, so it
    // stays valid and must not be freed.
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace vellamora
