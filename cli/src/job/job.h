// One compress run: checks, contracts, presets, expansion, output rules, the dry run, the
// compress request and the job's events, ending in the Report.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "args/args.h"
#include "base/cancel_signal.h"
#include "base/error.h"
#include "base/job_events.h"
#include "base/json.h"
#include "records.h"
#include "output/report.h"

namespace vellamora {

// The whole run. The sink may be null (no events at all); the signal is looked at only while
// the job's events are followed.
asio::awaitable<Result<Report>> run_compress_job(const JobOptions& options, ProgressSink* sink,
                                                 CancelReceiver cancel);

Status check_inputs(const JobOptions& options);
// One JSON document from a file, or from standard input when the source is exactly "-".
Result<Json> read_json_document(const std::string& source);

// Preset choice over the app's settings; results point into `settings`.
Result<const Preset*> resolve_preset(const Settings& settings, std::string_view media,
                                     const std::optional<std::string>& query);
const Preset* default_preset_for(const Settings& settings, std::string_view media);
bool saves_automatically(const PresetOutput& output);
std::vector<std::string> quoted_preset_names(const std::vector<Preset>& presets, std::string_view media);

// The media type word of a contract document, or none.
std::optional<std::string> contract_media_type(const Json& document);

std::optional<std::string> lowercase_extension(std::string_view path);
bool is_output_file_path(std::string_view path, const Settings& settings);
std::optional<std::string> saved_as_hint(const std::vector<std::string>* extensions);

// Media type word to preset or contract name, in ascending order of the word.
using PresetNames = std::map<std::string, std::string>;

FileResult file_result_from_item(const PresetNames& preset_names, const Json& item, std::string_view status);
std::string planned_output_folder(std::string_view input, std::string_view relative_dir,
                                  const PresetOutput* rule, const std::optional<std::string>& output,
                                  bool preserve_folder_structure);
void apply_file_item(FileResult& file, const Json& item);

}  // namespace vellamora
