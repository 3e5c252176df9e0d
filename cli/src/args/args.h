// The parsed command line and the parser that makes it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// "video", "image" or "audio", carried as that word.
using MediaType = std::string;

// The options of one compress run.
struct JobOptions {
  std::vector<std::string> inputs;  // absolute paths, in the order given
  std::optional<std::string> preset;
  std::map<MediaType, std::string> presetsByMediaType;
  std::vector<std::string> contractSources;  // "-" or an absolute path
  std::map<MediaType, Json> contractDocuments;  // filled by the MCP compress tool only
  std::optional<std::string> output;  // absolute, without a trailing separator
  bool outputIsFolder = false;
  std::optional<bool> skipLargerOutputs;
  std::optional<bool> preserveFolderStructure;
  std::optional<bool> replaceOriginalFiles;
  std::optional<bool> hardwareAcceleration;
  std::optional<bool> reachTargetSizesWithoutAcceleration;
  std::optional<std::string> filenamePrefix;
  std::optional<std::string> filenameTemplate;
  std::optional<std::uint64_t> cpuThreads;
  bool dryRun = false;
  bool json = false;
  bool quiet = false;
  bool operator==(const JobOptions&) const = default;
};

struct PresetsList {
  std::optional<MediaType> mediaType;
  bool json = false;
  bool operator==(const PresetsList&) const = default;
};
struct PresetsGet {
  std::string idOrName;
  std::optional<MediaType> mediaType;
  bool operator==(const PresetsGet&) const = default;
};
struct PresetsCreate {
  std::string source;
  std::optional<std::string> onConflict;
  bool json = false;
  bool operator==(const PresetsCreate&) const = default;
};
struct PresetsUpdate {
  std::string idOrName;
  std::string source;
  std::optional<MediaType> mediaType;
  bool replace = false;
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
  MediaType mediaType;
  bool json = false;
  bool operator==(const PresetsDefault&) const = default;
};
using PresetsCommand =
    std::variant<PresetsList, PresetsGet, PresetsCreate, PresetsUpdate, PresetsDelete, PresetsDefault>;

struct ContractSchema {
  MediaType mediaType;
  bool operator==(const ContractSchema&) const = default;
};
struct ContractValidate {
  std::string source;
  std::optional<std::string> mode;
  bool requireName = false;
  bool json = false;
  bool operator==(const ContractValidate&) const = default;
};
using ContractCommand = std::variant<ContractSchema, ContractValidate>;

// The preset choice for each media type of a watched folder, as typed.
struct FolderPresetOptions {
  std::optional<std::string> video;
  std::optional<std::string> image;
  std::optional<std::string> audio;
  bool operator==(const FolderPresetOptions&) const = default;
};

struct WatchedFolderChange {
  std::optional<std::string> id;
  std::optional<std::string> path;  // absolute
  std::optional<bool> enabled;
  std::optional<FolderPresetOptions> presets;
  bool operator==(const WatchedFolderChange&) const = default;
};

struct WatchList {
  bool json = false;
  bool operator==(const WatchList&) const = default;
};
struct WatchAdd {
  WatchedFolderChange change;
  bool json = false;
  bool operator==(const WatchAdd&) const = default;
};
struct WatchUpdate {
  WatchedFolderChange change;
  bool json = false;
  bool operator==(const WatchUpdate&) const = default;
};
struct WatchRemove {
  WatchedFolderChange change;
  bool json = false;
  bool operator==(const WatchRemove&) const = default;
};
using WatchCommand = std::variant<WatchList, WatchAdd, WatchUpdate, WatchRemove>;

struct HistoryList {
  std::optional<std::uint64_t> limit;
  bool json = false;
  bool operator==(const HistoryList&) const = default;
};
struct HistoryClear {
  bool json = false;
  bool operator==(const HistoryClear&) const = default;
};
using HistoryCommand = std::variant<HistoryList, HistoryClear>;

struct QueueCommand {
  std::optional<std::string> action;  // absent for list and status
  bool json = false;
  bool operator==(const QueueCommand&) const = default;
};

namespace cmd {
struct Compress {
  JobOptions options;
  bool operator==(const Compress&) const = default;
};
struct Help {
  bool operator==(const Help&) const = default;
};
struct Version {
  bool operator==(const Version&) const = default;
};
struct Presets {
  PresetsCommand command;
  bool operator==(const Presets&) const = default;
};
struct Contract {
  ContractCommand command;
  bool operator==(const Contract&) const = default;
};
struct Watch {
  WatchCommand command;
  bool operator==(const Watch&) const = default;
};
struct Capabilities {
  bool json = false;
  bool operator==(const Capabilities&) const = default;
};
struct Inspect {
  std::vector<std::string> inputs;  // absolute paths
  bool json = false;
  bool operator==(const Inspect&) const = default;
};
struct Cache {
  bool json = false;
  bool operator==(const Cache&) const = default;
};
struct History {
  HistoryCommand command;
  bool operator==(const History&) const = default;
};
struct Queue {
  QueueCommand command;
  bool operator==(const Queue&) const = default;
};
struct Logs {
  std::optional<std::uint64_t> tail;
  bool pathOnly = false;
  bool json = false;
  bool operator==(const Logs&) const = default;
};
struct About {
  bool json = false;
  bool operator==(const About&) const = default;
};
struct Mcp {
  bool operator==(const Mcp&) const = default;
};
}  // namespace cmd

using Command = std::variant<cmd::Compress, cmd::Help, cmd::Version, cmd::Presets, cmd::Contract,
                             cmd::Watch, cmd::Capabilities, cmd::Inspect, cmd::Cache, cmd::History,
                             cmd::Queue, cmd::Logs, cmd::About, cmd::Mcp>;

// Everything the parser asks of the system: environment variables (only USERPROFILE), the
// current folder (to make paths absolute) and whether a path names an existing folder (the
// targets of watch update and remove). It reads no file and never contacts the app.
class ParseContext {
 public:
  virtual ~ParseContext() = default;
  virtual std::optional<std::string> env(const std::string& name) const;
  virtual std::optional<std::string> current_directory() const;
  virtual bool is_existing_folder(const std::string& path) const;
};
// The running process's own context.
const ParseContext& process_parse_context();

Result<Command> parse_args(const std::vector<std::string>& words);
Result<Command> parse_args(const std::vector<std::string>& words, const ParseContext& context);

// Option-word helpers shared by every grammar.
struct SplitOption {
  std::string_view name;
  std::optional<std::string_view> value;
};
SplitOption split_option(std::string_view word);
Result<bool> parse_zero_one(std::string_view name, std::optional<std::string_view> value);
Result<std::string> require_value(std::optional<std::string_view> value, std::string_view name);
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
std::string expand_home(std::string_view text);
std::string expand_home(std::string_view text, const ParseContext& context);
Result<MediaType> parse_media_type(std::string_view text);
CliError cpu_threads_error();

}  // namespace vellamora
