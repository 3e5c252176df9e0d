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
#include "base/media_type.h"
#include "contract/command.h"
#include "job/options.h"
#include "presets/command.h"
#include "system/command.h"
#include "watched_folders/command.h"

namespace vellamora {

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
// current folder and those of the drives (to make paths absolute) and whether a path names an
// existing folder (the targets of watch update and remove). It reads no file and never
// contacts the app.
class ParseContext {
 public:
  virtual ~ParseContext() = default;
  virtual std::optional<std::string> env(const std::string& name) const;
  virtual std::optional<std::string> current_directory() const;
  // The current folder of a drive ("Z:"), for a path relative to it.
  virtual std::optional<std::string> drive_current_directory(std::string_view drive) const;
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
CliError cpu_threads_error();

}  // namespace vellamora
