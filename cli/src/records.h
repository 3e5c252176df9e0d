// The desktop app's records: its settings, presets, watched folders and output settings,
// read strictly from the app's JSON (a document yields a whole record or fails), and the
// writers of the command line's own outputs. Every field bears the name of its JSON key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

struct OutputSettings {
  bool skipLargerOutputs = false;
  bool preserveFolderStructure = false;
  bool replaceOriginalFiles = false;
  bool useHardwareAcceleration = false;
  bool reachTargetSizesWithoutAcceleration = false;
  bool operator==(const OutputSettings&) const = default;
};

// Where a preset saves. "sameFolder" and "fixedFolder" are the locations that mean
// something to the command line.
struct PresetOutput {
  std::string saveLocation;
  std::optional<std::string> saveFolder;
  std::optional<std::string> fileNameTemplate;
  std::string filePrefix;
  bool operator==(const PresetOutput&) const = default;
};

struct Preset {
  std::string id;
  std::string name;
  std::string mediaType;  // any text; compared byte for byte with the media-type words
  bool isDefault = false;
  std::optional<std::uint64_t> revision;
  std::optional<std::string> updatedAt;
  PresetOutput output;
  std::vector<std::string> summary;
  std::optional<Json> contract;
  bool operator==(const Preset&) const = default;
};

// An empty id stands for the media type's default preset.
struct WatchedFolderPresetIds {
  std::string video;
  std::string image;
  std::string audio;
  bool operator==(const WatchedFolderPresetIds&) const = default;
};

struct WatchedFolder {
  std::string id;
  std::string path;
  bool isEnabled = false;
  WatchedFolderPresetIds presetIds;
  bool operator==(const WatchedFolder&) const = default;
};

struct Settings {
  std::vector<Preset> presets;  // in the app's order, which decides every "first preset" rule
  std::map<std::string, std::string> defaultPresetIds;
  OutputSettings output;
  std::map<std::string, std::vector<std::string>> extensions;
  std::map<std::string, std::vector<std::string>> outputExtensions;
  bool showMenuBarIcon = true;
  std::optional<std::vector<WatchedFolder>> watchedFolders;  // none reads as an empty list
  std::optional<Json> contractSchemas;
  std::optional<Json> contractCapabilities;
  bool operator==(const Settings&) const = default;
};

// Why a record could not be read. Never shown to the user: callers put their own message
// in its place.
struct RecordError {
  std::string message;
};

template <class T>
using RecordResult = Result<T, RecordError>;

// Readers of already parsed values. A record is read from its object form (keys matched
// exactly, unknown keys skipped) or its array form (fields in declaration order).
RecordResult<Settings> settings_from_value(const Json& value);
RecordResult<std::vector<WatchedFolder>> watched_folders_from_value(const Json& value);
RecordResult<std::vector<Preset>> presets_from_value(const Json& value);
RecordResult<Preset> preset_from_value(const Json& value);
RecordResult<PresetOutput> preset_output_from_value(const Json& value);
RecordResult<WatchedFolder> watched_folder_from_value(const Json& value);
RecordResult<WatchedFolderPresetIds> watched_folder_preset_ids_from_value(const Json& value);
RecordResult<OutputSettings> output_settings_from_value(const Json& value);

// Reads a whole document straight from its text: a field's key given twice fails, values
// under unknown keys may nest to any depth, everything else nests at most 127 levels.
RecordResult<Settings> settings_from_text(std::string_view text);

// Every key always written, in declaration order; absent optional values as null.
Json preset_to_value(const Preset& preset);
Json preset_output_to_value(const PresetOutput& output);
// Appends the five booleans to `object`, the fourth under "hardwareAcceleration".
void write_output_settings_fields(const OutputSettings& settings, Json& object);

// The media type's default preset: the one its defaultPresetIds entry names, else the first
// marked isDefault, else its first preset; none when it has no preset. Points into `settings`.
const Preset* default_preset_for(const Settings& settings, std::string_view media);
// The preset saves without asking: "sameFolder", or "fixedFolder" with a non-empty saveFolder.
bool saves_automatically(const PresetOutput& output);

}  // namespace vellamora
