// Presets and settings for unit tests: only the fields a test names, the rest at their defaults.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "records.h"

namespace vellamora::testing {

// A preset that saves next to the original.
inline Preset test_preset(std::string id, std::string name, std::string media, bool is_default = false) {
  Preset p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.mediaType = std::move(media);
  p.isDefault = is_default;
  p.output.saveLocation = "sameFolder";
  return p;
}

inline Settings settings_of(std::vector<Preset> presets) {
  Settings s;
  s.presets = std::move(presets);
  return s;
}

}  // namespace vellamora::testing
