// The parsed command line and the parser that makes it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"
#include "json.h"

namespace vellamora {

// "video", "image" or "audio", carried as that word.
using MediaType = std::string;

// The options of one compress run.
struct JobOptions {
  std::vector<std::string> inputs;  // absolute paths, in the order given
  // Absent means the option was not typed, which differs from an empty name.
  std::optional<std::string> preset;
  // Keyed by the media type word, so a type that was not named has no entry.
  std::map<MediaType, std::string> presetsByMediaType;
  std::vector<std::string> contractSources;  // "-" or an absolute path
  std::map<MediaType, Json> contractDocuments;  // filled by the MCP compress tool only
  std::optional<std::string> output;  // absolute, without a trailing separator
  // Keeps what the removed trailing separator said: "out/" gives the path of "out" and true here.
  bool outputIsFolder = false;
  // Three states: absent when the option was not typed, otherwise the typed 0 or 1. The same holds
  // for the four options below, so test for a value before reading one.
  std::optional<bool> skipLargerOutputs;
  std::optional<bool> preserveFolderStructure;
  std::optional<bool> replaceOriginalFiles;
  std::optional<bool> hardwareAcceleration;
  std::optional<bool> reachTargetSizesWithoutAcceleration;
  std::optional<std::string> filenamePrefix;
  std::optional<std::string> filenameTemplate;
  // Zero is a real value, meaning all cores; absent means no number was typed.
  std::optional<std::uint64_t> cpuThreads;
  bool dryRun = false;
  bool json = false;
  bool quiet = false;
};

struct PresetsList {
  std::optional<MediaType> mediaType;
  bool json = false;
};
// There is no json field here, unlike in the other preset commands.
struct PresetsGet {
  std::string idOrName;
  std::optional<MediaType> mediaType;
};
struct PresetsCreate {
  // A file name or "-", kept as typed.
  std::string source;
  std::optional<std::string> onConflict;
  bool json = false;
};
struct PresetsUpdate {
  std::string idOrName;
  std::string source;
  std::optional<MediaType> mediaType;
  bool replace = false;
  // A positive number when present, so zero never has to stand for "not given".
  std::optional<std::uint64_t> ifRevision;
  bool json = false;
};
struct PresetsDelete {
  std::string idOrName;
  std::optional<MediaType> mediaType;
  bool json = false;
};
struct PresetsDefault {
  std::string idOrName;
  // Not optional, in contrast to the other preset commands: a default belongs to one media type.
  MediaType mediaType;
  bool json = false;
};
using PresetsCommand =
    std::variant<PresetsList, PresetsGet, PresetsCreate, PresetsUpdate, PresetsDelete, PresetsDefault>;

struct ContractSchema {
  MediaType mediaType;
};
struct ContractValidate {
  std::string source;
  std::optional<std::string> mode;
  bool requireName = false;
  bool json = false;
};
using ContractCommand = std::variant<ContractSchema, ContractValidate>;

// The preset choice for each media type of a watched folder, as typed.
struct FolderPresetOptions {
  std::optional<std::string> video;
  std::optional<std::string> image;
  std::optional<std::string> audio;
};

struct WatchedFolderChange {
  // The target is held either here or in path: the parser fills path for an existing or absolute
  // folder and id for other words, the latter kept as typed.
  std::optional<std::string> id;
  std::optional<std::string> path;  // absolute
  std::optional<bool> enabled;
  // Two levels of absence: no value here when no preset option was typed, and inside it an empty
  // field for each media type that was not named.
  std::optional<FolderPresetOptions> presets;
};

struct WatchList {
  bool json = false;
};
struct WatchAdd {
  WatchedFolderChange change;
  bool json = false;
};
struct WatchUpdate {
  WatchedFolderChange change;
  bool json = false;
};
struct WatchRemove {
  // Only the id or the path is filled in for a removal.
  WatchedFolderChange change;
  bool json = false;
};
using WatchCommand = std::variant<WatchList, WatchAdd, WatchUpdate, WatchRemove>;

struct HistoryList {
  // A limit of 0 is kept as a value and is not the same as an absent one.
  std::optional<std::uint64_t> limit;
  bool json = false;
};
struct HistoryClear {
  bool json = false;
};
using HistoryCommand = std::variant<HistoryList, HistoryClear>;

struct QueueCommand {
  std::optional<std::string> action;  // absent for list and status
  bool json = false;
};

namespace cmd {
struct Compress {
  JobOptions options;
};
// Without fields, the alternative held by the variant is the whole message.
struct Help {};
struct Version {};
struct Presets {
  PresetsCommand command;
};
struct Contract {
  ContractCommand command;
};
struct Watch {
  WatchCommand command;
};
struct Capabilities {
  bool json = false;
};
struct Inspect {
  std::vector<std::string> inputs;  // absolute paths
  bool json = false;
};
struct Cache {
  // Clearing is the one cache command, so no field has to name it.
  bool json = false;
};
struct History {
  HistoryCommand command;
};
struct Queue {
  QueueCommand command;
};
struct Logs {
  // As with the history limit, 0 is a value of its own and absent means not typed.
  std::optional<std::uint64_t> tail;
  bool pathOnly = false;
  bool json = false;
};
struct About {
  bool json = false;
};
struct Mcp {};
}  // namespace cmd

using Command = std::variant<cmd::Compress, cmd::Help, cmd::Version, cmd::Presets, cmd::Contract,
                             cmd::Watch, cmd::Capabilities, cmd::Inspect, cmd::Cache, cmd::History,
                             cmd::Queue, cmd::Logs, cmd::About, cmd::Mcp>;

// The words exclude the program's name: an empty list asks for help, and the first word picks the
// command.
Result<Command> parse_args(const std::vector<std::string>& words);

// Option-word helpers shared by every grammar.
struct SplitOption {
  // Both views point into the word passed to split_option, so that word must outlive them.
  std::string_view name;
  // Absent when the word has no "="; present but empty when nothing follows it.
  std::optional<std::string_view> value;
};
SplitOption split_option(std::string_view word);
Result<bool> parse_zero_one(std::string_view name, std::optional<std::string_view> value);
Result<std::string> require_value(std::optional<std::string_view> value, std::string_view name);
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
std::string expand_home(std::string_view text);
Result<MediaType> parse_media_type(std::string_view text);
CliError cpu_threads_error();

}  // namespace vellamora
