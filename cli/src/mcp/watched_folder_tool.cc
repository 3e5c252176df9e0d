/*
 * Turns a tool call's JSON arguments into a change record and runs the watch operation that the
 * action names. The arguments are read and checked first, so a refused call returns its error
 * before the clock or the app access is used.
 */
#include "mcp/watched_folder_tool.h"

#include <string>
#include <utility>

#include "mcp/tool_result.h"
#include "mcp/tools.h"
#include "watched_folders/changes.h"
#include "watched_folders/watch_command.h"

namespace vellamora {

std::optional<FolderPresetOptions> folder_preset_arguments(const Json& arguments) {
  FolderPresetOptions presets;
  presets.video = optional_string_argument(arguments, "videoPreset");
  presets.image = optional_string_argument(arguments, "imagePreset");
  presets.audio = optional_string_argument(arguments, "audioPreset");
  if (!presets.video && !presets.image && !presets.audio) return std::nullopt;
  return presets;
}

Result<WatchedFolderChange> watched_folder_change_from_arguments(const Json& arguments,
                                                                 WatchedFolderToolAction action) {
  WatchedFolderChange change;
  switch (action) {
    case WatchedFolderToolAction::List:
      break;
    case WatchedFolderToolAction::Add: {
      // The path is read before enabled, so a call wrong in both hears about the path.
      Result<std::string> path = required_string_argument(arguments, "path");
      if (!path) return std::move(path).error();
      change.path = std::move(path).value();
      Result<std::optional<bool>> enabled = boolean_argument(arguments, "enabled");
      if (!enabled) return std::move(enabled).error();
      // Two layers: the result fails for a value of the wrong kind, while the optional inside it
      // is empty when enabled is null or absent.
      change.enabled = *enabled;
      change.presets = folder_preset_arguments(arguments);
      break;
    }
    case WatchedFolderToolAction::Update: {
      change.id = optional_string_argument(arguments, "id");
      change.path = optional_string_argument(arguments, "path");
      change.presets = folder_preset_arguments(arguments);
      // Read ahead of the two combined checks below: {"enabled": "false"} is refused for its kind,
      // not for lacking a folder.
      Result<std::optional<bool>> enabled = boolean_argument(arguments, "enabled");
      if (!enabled) return std::move(enabled).error();
      change.enabled = *enabled;
      // Unlike the command, the tool asks first for what to change: a call with neither
      // hears about the change.
      if (Status what = check_watch_update_change(change); !what) return std::move(what).error();
      if (Status target = check_watch_target(change); !target) return std::move(target).error();
      break;
    }
    case WatchedFolderToolAction::Remove:
      change.id = optional_string_argument(arguments, "id");
      change.path = optional_string_argument(arguments, "path");
      // Remove reads neither enabled nor the presets, so a malformed enabled does not stop it.
      if (Status target = check_watch_target(change); !target) return std::move(target).error();
      break;
  }
  return change;
}

asio::awaitable<Result<Json>> run_watched_folder_tool(Json arguments, WatchedFolderToolAction action,
                                                      Clock* clock, AppAccess* access) {
  // The list takes this path too; its conversion cannot fail and the empty change goes unused.
  Result<WatchedFolderChange> change = watched_folder_change_from_arguments(arguments, action);
  if (!change) co_return std::move(change).error();
  switch (action) {
    case WatchedFolderToolAction::List:
      co_return co_await watch_list(WatchListSnapshot::WhenItListsFolders, clock, access);
    case WatchedFolderToolAction::Add:
      co_return co_await watch_add(std::move(change).value(), clock, access);
    case WatchedFolderToolAction::Update:
      co_return co_await watch_update(std::move(change).value(), clock, access);
    case WatchedFolderToolAction::Remove:
      co_return co_await watch_remove(std::move(change).value(), clock, access);
  }
  // Reached only when action holds a value outside the four enumerators, as each case above
  // returns.
  co_return internal_tool_error("unknown watched-folder action");
}

}  // namespace vellamora
