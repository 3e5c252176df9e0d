// What a watched-folder add, update or remove prepares before it asks the app, and what it
// makes of the app's answer. None of it prints or talks to the app, so the watch command and
// the MCP tools share it; each caller runs the checks in its own order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "records.h"
#include "watched_folders/command.h"

namespace vellamora {

// The folder to watch, checked in order: not blank, absolute, not a filesystem root, its
// metadata readable (missing, access denied, any other failure), a folder. Gives the trimmed
// text without its trailing separators. Reads the file system once; never contacts the app.
Result<std::string> check_watch_folder_path(std::string_view folder);

// One media type's choice: "default" for a blank choice or the word default in any ASCII
// case, else the id of the preset that the trimmed choice names (by name, then by id).
Result<std::string> resolve_preset_id_or_default(const Settings& settings, std::string_view media,
                                                 std::string_view choice);
// The presetIds value of an add or update: one key per non-blank choice in the order video,
// image, audio; none when no choice is left. The first choice that names no preset fails.
Result<std::optional<Json>> resolve_watch_preset_ids(const Settings& settings,
                                                     const std::optional<FolderPresetOptions>& presets);

// The change names its folder: an id or a path that is not blank.
Status check_watch_target(const WatchedFolderChange& change);
// The update changes something: an enabled value or a preset choice, blank ones included.
Status check_watch_update_change(const WatchedFolderChange& change);

// The result of a change: the reply's folders described against `settings` (those read
// before the change), the entry the reply's folderId names, then added, updated and removed
// as the reply carries them.
Result<Json> watch_result_from_reply(const Settings& settings, const Json& reply);

}  // namespace vellamora
