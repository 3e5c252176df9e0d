// The human text of the presets command: the list grouped by media type, and the sentences
// that tell what a change did. Lenient throughout: a reply never fails to print.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "records.h"

namespace vellamora {

// The presets whose mediaType is exactly `media`, in the settings' order.
std::vector<const Preset*> presets_of_list_group(const std::vector<Preset>& presets, std::string_view media);

// The list text: for video, image and audio (only `media` when given) a heading, one line per
// preset of the group and an empty line; then the footnote on the default mark.
std::string preset_list_text(const Settings& settings, const std::optional<std::string>& media);
void print_preset_list(const Settings& settings, const std::optional<std::string>& media);

// The `path` texts of the items, in order; items without a text path are left out.
std::vector<std::string> affected_folder_paths(const Json::array_t& items);

// What a change prints: its sentences (standard output) and its warnings (standard error).
struct PresetChangeText {
  std::string out;
  std::string err;
};
// `action` is "create", "update", "delete" or "default"; another word gives no sentence.
PresetChangeText preset_change_text(const Json& result, std::string_view action);
void print_preset_change(const Json& result, std::string_view action);

// The result as indented JSON with `json`, else its text. Always 0.
std::int32_t emit_preset_result(Json result, bool json, std::string_view action);

}  // namespace vellamora
