// The pure rules of a compress run: preset choice, contract media types, output names, the
// per-file results made from the app's items and events.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "job/job_messages.h"
#include "output/report.h"
#include "records.h"

namespace vellamora {

// Preset choice over the app's settings; results point into `settings`.
Result<const Preset*> resolve_preset(const Settings& settings, std::string_view media,
                                     const std::optional<std::string>& query);
std::vector<std::string> quoted_preset_names(const std::vector<Preset>& presets, std::string_view media);

// The media type word of a contract document, or none.
std::optional<std::string> contract_media_type(const Json& document);

std::optional<std::string> lowercase_extension(std::string_view path);
bool is_output_file_path(std::string_view path, const Settings& settings);
std::optional<std::string> saved_as_hint(const std::vector<std::string>* extensions);

// Media type word to preset or contract name, in ascending order of the word.
using PresetNames = std::map<std::string, std::string>;

FileResult file_result_from_item(const PresetNames& preset_names, const Json& item, std::string_view status);
FileResult file_result_from_item(const PresetNames& preset_names, ListedFile item, std::string_view status);
std::string planned_output_folder(std::string_view input, std::string_view relative_dir,
                                  const PresetOutput* rule, const std::optional<std::string>& output,
                                  bool preserve_folder_structure);
void apply_file_item(FileResult& file, const Json& item);
void apply_file_item(FileResult& file, const FileItem& item);

}  // namespace vellamora
