// How the command line describes a watched folder: the stored record plus what it works out
// from the settings and the file system (does the folder exist, which preset each media type
// uses, can those presets save without asking, is the folder really watched, and why not).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "records.h"

namespace vellamora {

// The preset a stored id stands for: the id to show, and the preset inside the settings it
// was matched against (null when that media type has no preset at all).
struct FolderPresetMatch {
  std::string id;
  const Preset* preset = nullptr;
};

// The first preset of the media type whose id equals the stored id, or whose name equals it
// ignoring ASCII case, both tested on one preset before the next; "default" with the media
// type's default preset when the stored id is empty, the word default, or names nothing.
FolderPresetMatch match_folder_preset_id(const Settings& settings, std::string_view media, std::string_view stored_id);

// The folder's status object: id, path, name, isEnabled, isWatched, exists, presetIds, presets,
// canSave, warnings. Looks once at the file system for the folder's path.
Json watched_folder_to_json(const Settings& settings, const WatchedFolder& folder);
// One status object per folder, in the list's order, as a JSON array.
Json watched_folders_to_json(const std::vector<WatchedFolder>& folders, const Settings& settings);

}  // namespace vellamora
