// The pure side of the presets: selections, lookups and the JSON forms of stored presets.
#include <utility>

#include "base/unicode.h"
#include "output/preset_text.h"
#include "presets/presets.h"

namespace vellamora {

// The result points into `presets`, so it is good only while that vector lives and is not changed.
std::vector<const Preset*> presets_of_media_type(const std::vector<Preset>& presets,
                                                 const std::optional<std::string>& media) {
  if (media) return presets_of_list_group(presets, *media);
  std::vector<const Preset*> all;
  all.reserve(presets.size());
  for (const Preset& preset : presets) all.push_back(&preset);
  return all;
}

Json preset_list_document(const Settings& settings, const std::optional<std::string>& media) {
  // Starting from an array keeps "presets" as [] when nothing matches.
  Json list = Json::array();
  for (const Preset* preset : presets_of_media_type(settings.presets, media)) list.push_back(preset_to_value(*preset));
  Json document = Json::object();
  document["presets"] = std::move(list);
  return document;
}

// The id is compared with its case kept and only the name is lowered here, so `folded` must arrive
// lowered by unicode_lower too: the query "ABC" finds a name "abc" but not an id "abc".
bool preset_matches_query(const Preset& preset, std::string_view trimmed, std::string_view folded) {
  return preset.id == trimmed || unicode_lower(preset.name) == folded;
}

std::vector<const Preset*> find_matching_presets(const std::vector<Preset>& presets,
                                                 const std::optional<std::string>& media, std::string_view trimmed,
                                                 std::string_view folded) {
  std::vector<const Preset*> found;
  for (const Preset& preset : presets) {
    if (media && preset.mediaType != *media) continue;
    // One test covers id and name, so a preset matching by both is added once; different presets
    // may still match the same query.
    if (preset_matches_query(preset, trimmed, folded)) found.push_back(&preset);
  }
  return found;
}

Json preset_get_result(const Preset& preset) {
  Json value = preset_to_value(preset);
  // preset_to_value has written null for a missing revision; assigning to the existing key keeps
  // its place in the output.
  if (!preset.revision) value["revision"] = 1;
  Json result = Json::object();
  result["preset"] = std::move(value);
  return result;
}

Json preset_json_with_flags(const Settings& settings, const Preset& preset) {
  Json value = preset_to_value(preset);
  // Asked anew for every preset: the stored flag may be stale.
  const Preset* chosen = default_preset_for(settings, preset.mediaType);
  // Compared by id, not by address, so two presets sharing the id and media type of the chosen one
  // are both marked.
  value["isDefault"] = chosen != nullptr && chosen->id == preset.id;
  value["savesAutomatically"] = saves_automatically(preset.output);
  return value;
}

Json presets_to_json_with_flags(const Settings& settings, const std::optional<std::string>& media) {
  Json list = Json::array();
  for (const Preset* preset : presets_of_media_type(settings.presets, media)) {
    list.push_back(preset_json_with_flags(settings, *preset));
  }
  return list;
}

}  // namespace vellamora
