/*
 * Describes stored watched folders as JSON by combining each record with the settings and one look
 * at the file system. Each media type's stored preset id is first matched to a preset, and the
 * matched presets then decide whether results can be saved without asking. That answer, the
 * folder's existence and the menu bar setting produce both the warnings and isWatched.
 */
#include "watched_folders/status.h"

#include "base/media_type.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vellamora {
namespace {

const std::string& stored_id_for(const WatchedFolderPresetIds& ids, std::string_view media) {
  if (media == "video") return ids.video;
  if (media == "image") return ids.image;
  return ids.audio;
}

bool names_the_default(std::string_view id) { return id.empty() || equals_ignoring_ascii_case(id, "default"); }

}  // namespace

FolderPresetMatch match_folder_preset_id(const Settings& settings, std::string_view media, std::string_view stored_id) {
  // The default words skip the search, so a preset that happens to be named "Default" is not
  // matched by them.
  if (!names_the_default(stored_id)) {
    for (const Preset& preset : settings.presets) {
      if (preset.mediaType != media) continue;
      // With a first preset named "alpha" and a later one whose id is "Alpha", a stored "Alpha"
      // gives the first. The returned pointer leads into settings.presets, so the settings must
      // outlive the match and stay unmodified.
      if (preset.id == stored_id || equals_ignoring_ascii_case(preset.name, stored_id)) return {preset.id, &preset};
    }
  }
  // A stale id (a deleted preset, one of another media type) quietly means the default.
  return {"default", default_preset_for(settings, media)};
}

Json watched_folder_to_json(const Settings& settings, const WatchedFolder& folder) {
  // Missing, unreadable and malformed paths alike count as not there.
  auto info = platform::file_info(folder.path);
  const bool exists = info.ok() && info->is_folder;

  bool can_save = true;
  Json preset_ids = Json::object();
  Json presets = Json::object();
  // can_save starts true and can only be cleared: one media type without a preset, or with one
  // that does not save automatically, is enough. preset_ids gets a key for each type, presets only
  // for those with a match.
  for (std::string_view media : kMediaTypes) {
    const std::string key(media);
    FolderPresetMatch match = match_folder_preset_id(settings, media, stored_id_for(folder.presetIds, media));
    preset_ids[key] = match.id;
    if (match.preset) {
      Json entry = Json::object();
      entry["id"] = match.preset->id;
      entry["name"] = match.preset->name;
      presets[key] = std::move(entry);
      if (!saves_automatically(match.preset->output)) can_save = false;
    } else {
      can_save = false;
    }
  }

  Json warnings = Json::array();
  if (!exists) warnings.push_back("missingFolder");
  if (!can_save) warnings.push_back("saveLocation");
  if (!settings.showMenuBarIcon) warnings.push_back("menuBarIconOff");

  std::optional<std::string> name = platform::path_file_name(folder.path);
  Json status = Json::object();
  status["id"] = folder.id;
  status["path"] = folder.path;
  status["name"] = name ? *name : folder.path;
  status["isEnabled"] = folder.isEnabled;
  // True exactly when the folder is enabled and no warning was added, so a new condition belongs
  // in both places. A disabled folder gets no warning for being disabled.
  status["isWatched"] = folder.isEnabled && exists && can_save && settings.showMenuBarIcon;
  status["exists"] = exists;
  status["presetIds"] = std::move(preset_ids);
  status["presets"] = std::move(presets);
  status["canSave"] = can_save;
  status["warnings"] = std::move(warnings);
  return status;
}

Json watched_folders_to_json(const std::vector<WatchedFolder>& folders, const Settings& settings) {
  Json list = Json::array();
  for (const WatchedFolder& folder : folders) list.push_back(watched_folder_to_json(settings, folder));
  return list;
}

}  // namespace vellamora
