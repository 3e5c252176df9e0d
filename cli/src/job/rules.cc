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

std::vector<std::string> quoted_preset_names(const std::vector<Preset>& presets, std::string_view media) {
  std::vector<std::string> names;
  for (const Preset& preset : presets) {
    if (preset.mediaType == media) names.push_back("\"" + preset.name + "\"");
  }
  return names;
}

Result<const Preset*> resolve_preset(const Settings& settings, std::string_view media,
                                     const std::optional<std::string>& query) {
  std::string word(media);
  if (!query) {
    if (const Preset* preset = default_preset_for(settings, media)) return preset;
    return app_unavailable_error("Vellamora has no " + word + " presets.");
  }
  std::string key = unicode_lower(trim_unicode(*query));
  for (const Preset& preset : settings.presets) {
    if (preset.mediaType == media && unicode_lower(preset.name) == key) return &preset;
  }
  for (const Preset& preset : settings.presets) {
    if (preset.mediaType == media && preset.id == *query) return &preset;
  }
  return new_cli_error(2, "unknownPreset",
                       "There is no " + word + " preset named \"" + *query + "\". The " + word +
                           " presets are " + join_texts(quoted_preset_names(settings.presets, media), ", ") + ".");
}

std::optional<std::string> contract_media_type(const Json& document) {
  const std::string* media = json_string_at(document, "mediaType");
  if (media && is_media_type_word(*media)) return *media;
  return std::nullopt;
}

std::optional<std::string> lowercase_extension(std::string_view path) {
  std::optional<std::string> extension = platform::path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
  return unicode_lower(*extension);
}

bool is_output_file_path(std::string_view path, const Settings& settings) {
  if (platform::is_folder(std::string(path))) return false;
  std::optional<std::string> extension = lowercase_extension(path);
  if (!extension) return false;
  for (const auto& [media, list] : settings.outputExtensions) {
    if (std::find(list.begin(), list.end(), *extension) != list.end()) return true;
  }
  return false;
}

std::optional<std::string> saved_as_hint(const std::vector<std::string>* extensions) {
  if (!extensions) return std::nullopt;
  return " It can be saved as " + join_texts(*extensions, ", ") + ".";
}

FileResult file_result_from_item(const PresetNames& preset_names, const Json& item, std::string_view status) {
  FileResult result;
  const std::string* media = json_string_at(item, "mediaType");
  result.mediaType = media ? *media : "video";
  const std::string* path = json_string_at(item, "path");
  result.input = path ? *path : "";
  if (auto entry = preset_names.find(result.mediaType); entry != preset_names.end()) result.preset = entry->second;
  result.status = std::string(status);
  const std::string* id = json_string_at(item, "id");
  result.id = id ? *id : "";
  return result;
}

std::string planned_output_folder(std::string_view input, std::string_view relative_dir,
                                  const PresetOutput* rule, const std::optional<std::string>& output,
                                  bool preserve_folder_structure) {
  std::optional<std::string> base;
  if (output) {
    base = *output;
  } else if (rule && rule->saveLocation == "fixedFolder" && rule->saveFolder) {
    base = *rule->saveFolder;
  }
  if (!base) return platform::path_parent(input).value_or("");
  if (preserve_folder_structure && !relative_dir.empty()) return platform::path_join(*base, relative_dir);
  return *base;
}

void apply_file_item(FileResult& file, const Json& item) {
  auto size_of = [&item](std::string_view key) -> std::optional<std::uint64_t> {
    const Json* value = json_find(item, key);
    if (value && json_is_unsigned_integer(*value)) return value->get<std::uint64_t>();
    return std::nullopt;
  };
  file.originalSize = size_of("originalSize");
  file.outputSize = size_of("outputSize");
  const std::string* reason = json_string_at(item, "reason");
  file.reason = reason ? std::optional<std::string>(*reason) : std::nullopt;
  const std::string* error = json_string_at(item, "error");
  if (!error) error = json_string_at(item, "message");
  file.error = error ? std::optional<std::string>(*error) : std::nullopt;

  const std::string* status = json_string_at(item, "status");
  if (status && *status == "failed") {
    file.status = "failed";
  } else if (status && *status == "done") {
    file.error.reset();
    if (const std::string* saved = json_string_at(item, "savedPath")) {
      file.status = "saved";
      file.output = *saved;
      const Json* replaced = json_find(item, "replacedOriginal");
      file.replacedOriginal = (replaced && replaced->is_boolean() && replaced->get<bool>()) || *saved == file.input;
    } else {
      file.status = "notSaved";
    }
  } else {
    file.status = "cancelled";
  }
}

}  // namespace vellamora
