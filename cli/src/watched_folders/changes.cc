/*
 * Turns what a caller gave about a watched folder into values fit for a request, and turns the
 * app's reply into the JSON result. The path check and the preset lookups return a normalised
 * value or the first error they meet, while the two change checks only accept or refuse. Preset
 * choices stay as typed until resolve_watch_preset_ids maps them to ids against the settings
 * passed in. The same settings should then go to watch_result_from_reply, which describes the
 * folders in the reply with them.
 */
#include "watched_folders/changes.h"

#include <utility>

#include "base/media_type.h"
#include "base/text.h"
#include "base/unicode.h"
#include "job/rules.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "watched_folders/status.h"

namespace vellamora {
namespace {

bool is_blank(const std::optional<std::string>& text) { return !text || trim_unicode(*text).empty(); }

// Whatever is neither video nor image falls through to audio, so a new entry in kMediaTypes needs
// its own branch here. The reference points into `presets`, which must outlive it.
const std::optional<std::string>& choice_for(const FolderPresetOptions& presets, std::string_view media) {
  if (media == "video") return presets.video;
  if (media == "image") return presets.image;
  return presets.audio;
}

}  // namespace

Result<std::string> check_watch_folder_path(std::string_view folder) {
  const std::string text(trim_unicode(folder));
  if (text.empty()) return usage_error("Give the folder to watch.");
  if (!platform::path_is_absolute(text)) return usage_error("Use an absolute path for the folder to watch.");
  // Tested before the metadata, because a root is an existing folder and would pass the last
  // check. Stripping separators from "/" would also leave an empty path.
  if (!platform::path_has_parent(text)) {
    return new_cli_error(2, "rootFolder", "Watching a filesystem root is not supported. Choose a folder inside it.");
  }
  auto info = platform::file_info(text);
  if (!info) {
    const platform::FileError& error = info.error();
    switch (error.kind) {
      case platform::FileErrorKind::NotFound:
        return new_cli_error(2, "missingFolder", "The folder " + text + " does not exist.");
      case platform::FileErrorKind::AccessDenied:
        return new_cli_error(4, "accessDenied",
                             "Vellamora cannot read " + text + ". Allow it access in the system's settings.");
      case platform::FileErrorKind::TooLarge:  // not a metadata outcome
      case platform::FileErrorKind::Other:
        return new_cli_error(4, "appUnavailable", "Vellamora cannot read " + text + ": " + error.text);
    }
  }
  // A file shares the missingFolder code with a path that is not there; only the message tells
  // them apart.
  if (!info->is_folder) return new_cli_error(2, "missingFolder", text + " is not a folder.");
  // Only the host's separators come off: on a POSIX host a backslash belongs to the name.
  std::string sent = text;
  while (!sent.empty() && platform::is_path_separator(sent.back())) sent.pop_back();
  return sent;
}

Result<std::string> resolve_preset_id_or_default(const Settings& settings, std::string_view media,
                                                 std::string_view choice) {
  const std::string query(trim_unicode(choice));
  // Answered before the presets are searched, so the word works even with no preset of that media
  // type. A preset named "Default" therefore cannot be picked by its name.
  if (query.empty() || equals_ignoring_ascii_case(query, "default")) return std::string("default");
  Result<const Preset*> preset = resolve_preset(settings, media, query);
  if (!preset) return std::move(preset).error();
  return (*preset)->id;
}

Result<std::optional<Json>> resolve_watch_preset_ids(const Settings& settings,
                                                     const std::optional<FolderPresetOptions>& presets) {
  if (!presets) return std::optional<Json>();
  Json ids = Json::object();
  for (std::string_view media : kMediaTypes) {
    const std::optional<std::string>& choice = choice_for(*presets, media);
    // Without this skip a blank choice would resolve to "default" and send a key for a media type
    // nobody chose.
    if (is_blank(choice)) continue;
    Result<std::string> id = resolve_preset_id_or_default(settings, media, *choice);
    if (!id) return std::move(id).error();
    ids[std::string(media)] = std::move(id).value();
  }
  if (ids.empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(ids));
}

Status check_watch_target(const WatchedFolderChange& change) {
  if (is_blank(change.id) && is_blank(change.path)) {
    return usage_error("Give the watched folder's id (from list_watched_folders) or its path.");
  }
  return ok_status();
}

// Presence counts here, not content: enabled = false is a change, and so is an empty videoPreset,
// although it later yields no presetIds key.
Status check_watch_update_change(const WatchedFolderChange& change) {
  const bool any_choice =
      change.presets && (change.presets->video || change.presets->image || change.presets->audio);
  if (!change.enabled && !any_choice) {
    return usage_error("Give enabled, videoPreset, imagePreset or audioPreset to update.");
  }
  return ok_status();
}

Result<Json> watch_result_from_reply(const Settings& settings, const Json& reply) {
  const Json* listed = json_find(reply, "watchedFolders");
  // A missing list is passed on as null, so it fails just as an explicit null does. An empty array
  // is readable and gives an empty list.
  RecordResult<std::vector<WatchedFolder>> folders = watched_folders_from_value(listed ? *listed : Json(nullptr));
  if (!folders) return app_unavailable_error("Vellamora sent watched folders this command line cannot read.");

  Json result = Json::object();
  result["watchedFolders"] = watched_folders_to_json(*folders, settings);
  // Searched among the described entries rather than the reply's records, so "folder" carries the
  // full status. With duplicate ids the first entry wins.
  if (const std::string* folder_id = json_string_at(reply, "folderId")) {
    const Json* match = nullptr;
    for (const Json& entry : result["watchedFolders"]) {
      const std::string* id = json_string_at(entry, "id");
      if (id && *id == *folder_id) {
        match = &entry;
        break;
      }
    }
    // Copied before the insertion, which may move the list.
    if (match) {
      Json copy = *match;
      result["folder"] = std::move(copy);
    }
  }
  // The fixed key list sets the output order whatever the reply's order. Values such as false, 0
  // or [] are copied; only a missing or null one is dropped.
  for (const char* key : {"added", "updated", "removed"}) {
    const Json* value = json_find(reply, key);
    if (value && !value->is_null()) result[key] = *value;
  }
  return result;
}

}  // namespace vellamora
