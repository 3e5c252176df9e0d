// The options of one compress run, filled by the command line or by the MCP compress tool.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/media_type.h"

namespace vellamora {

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

}  // namespace vellamora
