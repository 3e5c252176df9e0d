// The four watched-folder tools: one task, told which tool was called, running the watch
// command's operations with the call's arguments in place of its words.
#pragma once

#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "base/clock.h"
#include "client/app_access.h"
#include "base/error.h"
#include "base/json.h"
#include "mcp/tools.h"
#include "watched_folders/command.h"

namespace vellamora {

enum class WatchedFolderToolAction { List = 0, Add = 1, Update = 2, Remove = 3 };

// "videoPreset", "imagePreset" and "audioPreset" as trimmed texts; blank ones and values of
// another kind are not given, and none at all gives no record.
std::optional<FolderPresetOptions> folder_preset_arguments(const Json& arguments);

// The change the arguments ask for, after the checks that need neither the app nor the disk:
// add needs a path; an "enabled" that is neither true, false nor null is refused; update needs
// something to change, then a folder to change. Every text is trimmed. The list reads no
// argument and gets an empty change.
Result<WatchedFolderChange> watched_folder_change_from_arguments(const Json& arguments,
                                                                 WatchedFolderToolAction action);

// The tool's answer: {"watchedFolders": [...]} for the list, the change's result otherwise.
asio::awaitable<Result<Json>> run_watched_folder_tool(Json arguments, WatchedFolderToolAction action,
                                                      Clock* clock, AppAccess* access);

// The task of the four rows, each naming its tool's action.
template <WatchedFolderToolAction Action>
asio::awaitable<Result<Json>> watched_folder_tool_task(ToolCall call) {
  co_return co_await run_watched_folder_tool(std::move(call.arguments), Action, call.server->clock, call.access.get());
}

}  // namespace vellamora
