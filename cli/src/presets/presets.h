// The app's presets: finding them in the settings, the requests that read and change them,
// and the presets command. The operations print nothing, so the MCP tools call them too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/clock.h"
#include "client/app_access.h"
#include "base/error.h"
#include "base/json.h"
#include "presets/command.h"
#include "records.h"

namespace vellamora {

// The presets whose mediaType is exactly `media` (all of them without one), in list order.
std::vector<const Preset*> presets_of_media_type(const std::vector<Preset>& presets,
                                                 const std::optional<std::string>& media);

// {"presets": [...]} of `presets list --json`: each preset as stored, isDefault included.
Json preset_list_document(const Settings& settings, const std::optional<std::string>& media);

// The preset's id equals the trimmed query, or its lower-cased name the folded query.
bool preset_matches_query(const Preset& preset, std::string_view trimmed, std::string_view folded);
// The matching presets of `media` (any media type without one), in list order. `trimmed` is
// the query without white space around it, `folded` that text lower-cased.
std::vector<const Preset*> find_matching_presets(const std::vector<Preset>& presets,
                                                 const std::optional<std::string>& media, std::string_view trimmed,
                                                 std::string_view folded);

// {"preset": ...} answered from stored settings: the preset as stored, a missing revision as 1.
Json preset_get_result(const Preset& preset);

// One preset as the MCP listing shows it: isDefault recomputed as a compress run would choose
// (by id), and savesAutomatically appended.
Json preset_json_with_flags(const Settings& settings, const Preset& preset);
// The presets of `media` (compared byte for byte, unchecked; all without one) in that form,
// as a JSON array in the settings' order.
Json presets_to_json_with_flags(const Settings& settings, const std::optional<std::string>& media);

// One preset request on a connection of its own: an error reply becomes its CliError in the
// preset-and-contract form, any other reply is the result without its "type". `clock` times
// the start of the app (null: the steady clock), here and below.
asio::awaitable<Result<Json>> preset_request(Json request, Clock* clock = nullptr, AppAccess* access = nullptr);

// From the settings snapshot when it names exactly one matching preset with a contract, else
// by a getPreset request carrying the query unchanged.
asio::awaitable<Result<Json>> run_presets_get(std::string query, std::optional<std::string> media,
                                              Clock* clock = nullptr, AppAccess* access = nullptr);
// Each checks its media-type word before the app is contacted and sends every key, null
// where nothing was given.
asio::awaitable<Result<Json>> run_presets_create(Json contract, std::optional<std::string> on_conflict,
                                                 Clock* clock = nullptr, AppAccess* access = nullptr);
asio::awaitable<Result<Json>> run_presets_update(std::string id_or_name, Json patch, std::optional<std::string> media,
                                                 bool replace, std::optional<std::uint64_t> if_revision,
                                                 Clock* clock = nullptr, AppAccess* access = nullptr);
asio::awaitable<Result<Json>> run_presets_delete(std::string id_or_name, std::optional<std::string> media,
                                                 Clock* clock = nullptr, AppAccess* access = nullptr);
asio::awaitable<Result<Json>> run_presets_default(std::string id_or_name, std::string media, Clock* clock = nullptr, AppAccess* access = nullptr);

// Runs one sub-command, prints its result or reports its error, and returns the exit code.
asio::awaitable<int> run_presets_command(PresetsCommand command);

}  // namespace vellamora
