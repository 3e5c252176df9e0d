// The presets sub-commands as the command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/media_type.h"

namespace vellamora {

struct PresetsList {
  std::optional<MediaType> mediaType;
  bool json = false;
  bool operator==(const PresetsList&) const = default;
};
// No json flag, unlike the other sub-commands: run_get prints the contract itself as JSON and
// reports errors as text.
struct PresetsGet {
  std::string idOrName;
  std::optional<MediaType> mediaType;
  bool operator==(const PresetsGet&) const = default;
};
struct PresetsCreate {
  std::string source;
  // Passed to the app as given, or as null when unset; run_presets_create does not check the word.
  std::optional<std::string> onConflict;
  bool json = false;
  bool operator==(const PresetsCreate&) const = default;
};
struct PresetsUpdate {
  std::string idOrName;
  std::string source;
  std::optional<MediaType> mediaType;
  bool replace = false;
  // Unset goes to the app as null, so a given 0 stays a revision of its own.
  std::optional<std::uint64_t> ifRevision;
  bool json = false;
  bool operator==(const PresetsUpdate&) const = default;
};
struct PresetsDelete {
  std::string idOrName;
  std::optional<MediaType> mediaType;
  bool json = false;
  bool operator==(const PresetsDelete&) const = default;
};
struct PresetsDefault {
  std::string idOrName;
  // Not optional, because a default is set for one media type at a time.
  MediaType mediaType;
  bool json = false;
  bool operator==(const PresetsDefault&) const = default;
};
using PresetsCommand =
    std::variant<PresetsList, PresetsGet, PresetsCreate, PresetsUpdate, PresetsDelete, PresetsDefault>;

}  // namespace vellamora
