// The arguments of the preset and contract tools, read leniently: a text of the wrong kind
// counts as not given, while a flag or a revision of the wrong kind is refused. Media-type
// words are only trimmed here; the operations check them, before the app is contacted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// Only a JSON string, taken as it is (not trimmed, not checked): the listing compares it byte
// for byte, so a word of no media type lists nothing.
std::optional<std::string> list_presets_media_type(const Json& arguments);

struct PresetLookupArguments {
  std::string idOrName;
  std::optional<std::string> mediaType;
};
// get_preset and delete_preset: idOrName is required, mediaType optional.
Result<PresetLookupArguments> preset_lookup_arguments(const Json& arguments);

struct SetDefaultPresetArguments {
  std::string idOrName;
  std::string mediaType;
};
// Both required, idOrName checked first.
Result<SetDefaultPresetArguments> set_default_preset_arguments(const Json& arguments);

struct ValidateContractArguments {
  Json contract;  // null when absent
  std::optional<std::string> mode;
  bool requireName = false;  // absent or null: false
};
// Fails only on a requireName that is neither true, false nor null.
Result<ValidateContractArguments> validate_contract_arguments(Json&& arguments);

struct CreatePresetArguments {
  Json contract;  // null when absent; a string is sent as that string
  std::optional<std::string> onConflict;
};
CreatePresetArguments create_preset_arguments(Json&& arguments);

struct UpdatePresetArguments {
  std::string idOrName;
  Json patch;  // null when absent
  std::optional<std::string> mediaType;
  bool replace = false;  // absent or null: false
  // A plain non-negative integer (no sign, fraction or exponent) within 64 bits.
  std::optional<std::uint64_t> ifRevision;
};
// idOrName is checked before anything else is read, then replace, then ifRevision.
Result<UpdatePresetArguments> update_preset_arguments(Json&& arguments);

}  // namespace vellamora
