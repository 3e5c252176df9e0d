// The pure rules of a compress run: preset choice, contract media types, output names, the
// per-file results made from the app's items and events.
#include <algorithm>

#include "job/rules.h"

#include "base/media_type.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vellamora {

// Keeps the order of `presets`; the list is empty when no preset has this media type.
std::vector<std::string> quoted_preset_names(const std::vector<Preset>& presets, std::string_view media) {
  std::vector<std::string> names;
  for (const Preset& preset : presets) {
    if (preset.mediaType == media) names.push_back("\"" + preset.name + "\"");
  }
  return names;
}

// Without a query the media type's default preset is used. With one, names are tried before ids,
// both within the media type only.
Result<const Preset*> resolve_preset(const Settings& settings, std::string_view media,
                                     const std::optional<std::string>& query) {
  std::string word(media);
  if (!query) {
    if (const Preset* preset = default_preset_for(settings, media)) return preset;
    return app_unavailable_error("Vellamora has no " + word + " presets.");
  }
  // Trimmed and lowercased, so " WEB " finds a preset named "Web".
  std::string key = unicode_lower(trim_unicode(*query));
  for (const Preset& preset : settings.presets) {
    if (preset.mediaType == media && unicode_lower(preset.name) == key) return &preset;
  }
  // Reached only when no name matched, so a name wins over another preset's id. Ids are compared
  // with the untouched query: case and outer spaces count.
  for (const Preset& preset : settings.presets) {
    if (preset.mediaType == media && preset.id == *query) return &preset;
  }
  return new_cli_error(2, "unknownPreset",
                       "There is no " + word + " preset named \"" + *query + "\". The " + word +
                           " presets are " + join_texts(quoted_preset_names(settings.presets, media), ", ") + ".");
}

// A missing media type and an unknown word both give none.
std::optional<std::string> contract_media_type(const Json& document) {
  const std::string* media = json_string_at(document, "mediaType");
  if (media && is_media_type_word(*media)) return *media;
  return std::nullopt;
}

// An extension that is not valid UTF-8 counts as none, so unicode_lower never sees malformed text.
std::optional<std::string> lowercase_extension(std::string_view path) {
  std::optional<std::string> extension = platform::path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
  return unicode_lower(*extension);
}

bool is_output_file_path(std::string_view path, const Settings& settings) {
  // A folder can carry an extension too, such as "clips.mp4", so it is ruled out before the name
  // is looked at.
  if (platform::is_folder(std::string(path))) return false;
  std::optional<std::string> extension = lowercase_extension(path);
  if (!extension) return false;
  // A match in the list of any media type is enough.
  for (const auto& [media, list] : settings.outputExtensions) {
    if (std::find(list.begin(), list.end(), *extension) != list.end()) return true;
  }
  return false;
}

// The leading space lets the hint follow a finished sentence: "mp4" and "mov" give " It can be
// saved as mp4, mov."
std::optional<std::string> saved_as_hint(const std::vector<std::string>* extensions) {
  if (!extensions) return std::nullopt;
  return " It can be saved as " + join_texts(*extensions, ", ") + ".";
}

FileResult file_result_from_item(const PresetNames& preset_names, const Json& item, std::string_view status) {
  return file_result_from_item(preset_names, listed_file_from_value(item), status);
}

FileResult file_result_from_item(const PresetNames& preset_names, ListedFile item, std::string_view status) {
  FileResult result;
  // An item without a media type counts as video. This must be set before the preset lookup below,
  // which uses it as the key.
  result.mediaType = item.mediaType ? std::move(*item.mediaType) : std::string("video");
  result.input = std::move(item.path);
  if (auto entry = preset_names.find(result.mediaType); entry != preset_names.end()) result.preset = entry->second;
  result.status = std::string(status);
  result.id = std::move(item.id);
  return result;
}

// An explicit output wins over the preset's fixed folder, which wins over the input's own folder.
// With output "/out", relative_dir "a/b" and preservation on, the result is "/out/a/b".
std::string planned_output_folder(std::string_view input, std::string_view relative_dir,
                                  const PresetOutput* rule, const std::optional<std::string>& output,
                                  bool preserve_folder_structure) {
  std::optional<std::string> base;
  if (output) {
    base = *output;
  } else if (rule && rule->saveLocation == "fixedFolder" && rule->saveFolder) {
    base = *rule->saveFolder;
  }
  // relative_dir is not added here, since the input's parent is already the full folder.
  if (!base) return platform::path_parent(input).value_or("");
  if (preserve_folder_structure && !relative_dir.empty()) return platform::path_join(*base, relative_dir);
  return *base;
}

void apply_file_item(FileResult& file, const Json& item) { apply_file_item(file, file_item_from_value(item)); }

// Overwrites the sizes, reason and error of an earlier call, then derives the status from the
// item.
void apply_file_item(FileResult& file, const FileItem& item) {
  file.originalSize = item.originalSize;
  file.outputSize = item.outputSize;
  file.reason = item.reason;
  file.error = item.error ? item.error : item.message;

  if (item.status && *item.status == "failed") {
    file.status = "failed";
  } else if (item.status && *item.status == "done") {
    // Drops the text taken from error or message above, so a done file carries no error.
    file.error.reset();
    if (item.savedPath) {
      file.status = "saved";
      file.output = *item.savedPath;
      // Saving onto the input path counts as a replacement even when the item does not flag it.
      file.replacedOriginal = item.replacedOriginal || *item.savedPath == file.input;
    } else {
      file.status = "notSaved";
    }
  } else {
    // Any other status, or none at all, means the file never reached an end.
    file.status = "cancelled";
  }
}

}  // namespace vellamora
