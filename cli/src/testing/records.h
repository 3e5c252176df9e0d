// The app's records as tests build them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records.h"

namespace vellamora::testing {

// Texts are taken by value and moved in, so a caller's temporaries are not copied again. Without a
// save_folder the field holds no value; nothing checks that it suits save_location.
inline Preset make_preset(std::string id, std::string name, std::string media, bool is_default = false,
                          std::string save_location = "sameFolder",
                          std::optional<std::string> save_folder = std::nullopt) {
  Preset p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.mediaType = std::move(media);
  p.isDefault = is_default;
  p.output.saveLocation = std::move(save_location);
  p.output.saveFolder = std::move(save_folder);
  return p;
}

// Keeps the presets in the given order and leaves other fields as Settings initialises them.
inline Settings settings_of(std::vector<Preset> presets) {
  Settings s;
  s.presets = std::move(presets);
  return s;
}

}  // namespace vellamora::testing
