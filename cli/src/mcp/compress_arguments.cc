/*
 * Turns a call's JSON arguments into JobOptions. Most wrongly typed values are read as not given,
 * while a wrong contract, cpuThreads or flag ends the reading with a usage error. The fields are
 * read in a fixed order and the first error is returned, so moving a block changes which message a
 * caller with several mistakes sees. The arguments are consumed, since contract documents are
 * moved out of them.
 */
#include "mcp/compress_arguments.h"

#include <optional>
#include <utility>

#include "mcp/tool_result.h"
#include "platform/paths.h"

namespace vellamora {
namespace {

// A value that is absent or null counts as not given.
const Json* given(const Json& arguments, std::string_view name) {
  const Json* value = json_find(arguments, name);
  return value && !value->is_null() ? value : nullptr;
}

// Missing, not a string and empty all give nullopt, so a preset of "" counts as not given. White
// space is kept: " Web " comes through unchanged.
std::optional<std::string> non_empty_string(const Json& arguments, std::string_view name) {
  const std::string* text = json_string_at(arguments, name);
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

// Unlike non_empty_string this keeps an empty text, so a filenamePrefix of "" stays a given value,
// distinct from nullopt.
std::optional<std::string> any_string(const Json& arguments, std::string_view name) {
  const std::string* text = json_string_at(arguments, name);
  if (!text) return std::nullopt;
  return *text;
}

}  // namespace

std::vector<std::string> absolute_paths_from_json(const Json& items) {
  std::vector<std::string> paths;
  if (!items.is_array()) return paths;
  for (const Json& item : items) {
    // An empty string is a string too, so it stays in the list as the absolute form of the empty
    // path.
    if (item.is_string()) paths.push_back(platform::absolutize_path(item.get_ref<const std::string&>()));
  }
  return paths;
}

Result<JobOptions> job_options_from_arguments(Json&& arguments) {
  JobOptions options;
  if (const Json* inputs = json_find(arguments, "inputs")) options.inputs = absolute_paths_from_json(*inputs);

  for (std::string_view media : kMediaTypes) {
    if (auto preset = non_empty_string(arguments, std::string(media) + "Preset")) {
      options.presetsByMediaType.emplace(std::string(media), std::move(*preset));
    }
  }
  for (std::string_view media : kMediaTypes) {
    const std::string name = std::string(media) + "Contract";
    // Null is passed over before the object check, so a contract of null is no error while false
    // or 5 is one.
    if (!given(arguments, name)) continue;
    // given() has found the name, so arguments is an object that holds it, and operator[] neither
    // throws nor inserts a null member.
    Json& contract = arguments[name];
    if (!contract.is_object()) return usage_error(name + " must be a JSON object.");
    // Moved, never copied: a contract may be most of a large line.
    options.contractDocuments.emplace(std::string(media), std::move(contract));
  }
  Result<std::optional<std::uint64_t>> threads = unsigned_integer_argument(arguments, "cpuThreads");
  if (!threads) return std::move(threads).error();
  options.cpuThreads = *threads;
  options.preset = non_empty_string(arguments, "preset");
  if (const std::string* output = json_string_at(arguments, "output")) {
    // An empty text counts as given but marks no folder; testing empty() first keeps back() from
    // being called on it.
    options.output = platform::absolutize_path(*output);
    // Making the path absolute drops a trailing separator, which is what marks a folder.
    options.outputIsFolder = !output->empty() && (output->back() == '/' || output->back() == '\\');
  }
  // The overrides in the order they are read, so the first wrong one is the one reported.
  const std::pair<const char*, std::optional<bool> JobOptions::*> overrides[] = {
      {"skipLargerOutputs", &JobOptions::skipLargerOutputs},
      {"preserveFolderStructure", &JobOptions::preserveFolderStructure},
      {"replaceOriginalFiles", &JobOptions::replaceOriginalFiles},
      {"hardwareAcceleration", &JobOptions::hardwareAcceleration},
      {"reachTargetSizesWithoutAcceleration", &JobOptions::reachTargetSizesWithoutAcceleration},
  };
  for (const auto& [name, field] : overrides) {
    Result<std::optional<bool>> flag = boolean_argument(arguments, name);
    if (!flag) return std::move(flag).error();
    // Absent and null both leave nullopt here, so an override that was not given stays distinct
    // from a given false.
    options.*field = *flag;
  }
  options.filenamePrefix = any_string(arguments, "filenamePrefix");
  options.filenameTemplate = any_string(arguments, "filenameTemplate");
  Result<std::optional<bool>> dry_run = boolean_argument(arguments, "dryRun");
  if (!dry_run) return std::move(dry_run).error();
  options.dryRun = dry_run->value_or(false);
  return options;
}

}  // namespace vellamora
