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

std::optional<std::string> non_empty_string(const Json& arguments, std::string_view name) {
  const std::string* text = json_string_at(arguments, name);
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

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
    if (item.is_string()) paths.push_back(platform::absolutize_path(item.get_ref<const std::string&>()));
  }
  return paths;
}

Result<JobOptions> job_options_from_arguments(const Json& arguments) {
  JobOptions options;
  if (const Json* inputs = json_find(arguments, "inputs")) options.inputs = absolute_paths_from_json(*inputs);

  for (std::string_view media : kMediaTypes) {
    if (auto preset = non_empty_string(arguments, std::string(media) + "Preset")) {
      options.presetsByMediaType.emplace(std::string(media), std::move(*preset));
    }
  }
  for (std::string_view media : kMediaTypes) {
    const std::string name = std::string(media) + "Contract";
    const Json* contract = given(arguments, name);
    if (!contract) continue;
    if (!contract->is_object()) return usage_error(name + " must be a JSON object.");
    options.contractDocuments.emplace(std::string(media), *contract);
  }
  if (const Json* threads = given(arguments, "cpuThreads")) {
    if (!json_is_unsigned_integer(*threads)) return usage_error("cpuThreads must be a non-negative integer.");
    options.cpuThreads = threads->get<std::uint64_t>();
  }
  options.preset = non_empty_string(arguments, "preset");
  if (const std::string* output = json_string_at(arguments, "output")) {
    options.output = platform::absolutize_path(*output);
    // Making the path absolute drops a trailing separator, which is what marks a folder.
    options.outputIsFolder = !output->empty() && (output->back() == '/' || output->back() == '\\');
  }
  options.skipLargerOutputs = boolean_argument(arguments, "skipLargerOutputs");
  options.preserveFolderStructure = boolean_argument(arguments, "preserveFolderStructure");
  options.replaceOriginalFiles = boolean_argument(arguments, "replaceOriginalFiles");
  options.filenamePrefix = any_string(arguments, "filenamePrefix");
  options.filenameTemplate = any_string(arguments, "filenameTemplate");
  options.hardwareAcceleration = boolean_argument(arguments, "hardwareAcceleration");
  options.reachTargetSizesWithoutAcceleration = boolean_argument(arguments, "reachTargetSizesWithoutAcceleration");
  options.dryRun = boolean_argument(arguments, "dryRun").value_or(false);
  return options;
}

}  // namespace vellamora
