/*
 * Turns a tool's JSON arguments into typed values, stopping at the first one refused. Readers of
 * small texts take the arguments by const reference, while those that carry a contract or patch
 * take them as an rvalue and empty that member. The calling tool must therefore not expect the
 * document to be in its arguments afterwards.
 */
#include "mcp/preset_arguments.h"

#include <utility>

#include "mcp/tool_result.h"

namespace vellamora {
namespace {

// Any JSON value as sent, null included, moved out of the arguments (a document may be most of
// a large line); null when absent.
Json take_or_null(Json& arguments, std::string_view name) {
  // The lookup comes first because indexing a mutable object would add a missing name, and
  // indexing an array by name would throw.
  if (!json_find(arguments, name)) return Json(nullptr);
  return std::move(arguments[std::string(name)]);
}

}  // namespace

std::optional<std::string> list_presets_media_type(const Json& arguments) {
  // An empty string is returned as a filter of "", not as an absent one.
  if (const std::string* text = json_string_at(arguments, "mediaType")) return *text;
  return std::nullopt;
}

Result<PresetLookupArguments> preset_lookup_arguments(const Json& arguments) {
  Result<std::string> id_or_name = required_string_argument(arguments, "idOrName");
  if (!id_or_name) return std::move(id_or_name).error();
  return PresetLookupArguments{std::move(id_or_name).value(), optional_string_argument(arguments, "mediaType")};
}

Result<SetDefaultPresetArguments> set_default_preset_arguments(const Json& arguments) {
  Result<std::string> id_or_name = required_string_argument(arguments, "idOrName");
  if (!id_or_name) return std::move(id_or_name).error();
  Result<std::string> media = required_string_argument(arguments, "mediaType");
  if (!media) return std::move(media).error();
  return SetDefaultPresetArguments{std::move(id_or_name).value(), std::move(media).value()};
}

Result<ValidateContractArguments> validate_contract_arguments(Json&& arguments) {
  // Checked before the contract is moved, so a refusal leaves the arguments whole.
  Result<std::optional<bool>> require_name = boolean_argument(arguments, "requireName");
  if (!require_name) return std::move(require_name).error();
  return ValidateContractArguments{take_or_null(arguments, "contract"), optional_string_argument(arguments, "mode"),
                                   require_name->value_or(false)};
}

CreatePresetArguments create_preset_arguments(Json&& arguments) {
  return CreatePresetArguments{take_or_null(arguments, "contract"), optional_string_argument(arguments, "onConflict")};
}

Result<UpdatePresetArguments> update_preset_arguments(Json&& arguments) {
  Result<std::string> id_or_name = required_string_argument(arguments, "idOrName");
  if (!id_or_name) return std::move(id_or_name).error();
  UpdatePresetArguments read;
  read.idOrName = std::move(id_or_name).value();
  // The patch is taken before the flag and revision are checked; a later refusal drops it together
  // with the half-filled result.
  read.patch = take_or_null(arguments, "patch");
  read.mediaType = optional_string_argument(arguments, "mediaType");
  Result<std::optional<bool>> replace = boolean_argument(arguments, "replace");
  if (!replace) return std::move(replace).error();
  read.replace = replace->value_or(false);
  Result<std::optional<std::uint64_t>> revision = unsigned_integer_argument(arguments, "ifRevision");
  if (!revision) return std::move(revision).error();
  // Stays empty when the revision is absent or null, which keeps "none given" distinct from
  // revision 0.
  read.ifRevision = *revision;
  return read;
}

}  // namespace vellamora
