// The result of one compress run: what became of each file, the presets and settings used,
// the skipped inputs and the counts, with the JSON form the compress command and the MCP
// compress tool print.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "records.h"

namespace vellamora {

struct FileResult {
  std::string input;  // as the app listed it
  std::string mediaType;
  std::string preset;  // the preset or contract name of its media type
  // "waiting", "planned", "saved", "notSaved", "failed" or "cancelled"
  std::string status;
  std::optional<std::string> output;
  std::optional<std::string> outputFolder;
  std::optional<std::uint64_t> originalSize;
  std::optional<std::uint64_t> outputSize;
  std::optional<std::string> reason;
  std::optional<std::string> error;
  bool replacedOriginal = false;
  // Never written: the app's id of the file (matches the job's events) and its progress.
  std::string id;
  std::uint8_t percent = 0;
  bool operator==(const FileResult&) const = default;
};

struct Summary {
  std::uint64_t saved = 0;
  std::uint64_t notSaved = 0;
  std::uint64_t failed = 0;
  std::uint64_t cancelled = 0;  // files still waiting at the end count here too
  std::int64_t bytesSaved = 0;  // negative when the saved outputs are larger in total
  bool operator==(const Summary&) const = default;
};

struct ReportSettings {
  OutputSettings output;  // each the run's option when given, else the app's setting
  std::optional<std::string> outputFile;
  std::optional<std::string> filenamePrefix;
  std::optional<std::string> filenameTemplate;
  std::optional<std::uint64_t> cpuThreads;
  std::optional<std::string> outputFolder;
  bool operator==(const ReportSettings&) const = default;
};

struct Report {
  std::string status;  // "ok", "partial", "failed", "cancelled" or "dryRun"; empty until known
  std::optional<std::string> jobId;
  // Media type word to the preset or contract name; iterated in key order: audio, image, video.
  std::map<std::string, std::string> presets;
  ReportSettings settings;
  std::vector<FileResult> files;
  std::vector<std::string> skipped;
  Summary summary;
  // Never written: the run was cancelled through its cancel signal (exit code 130).
  bool interrupted = false;
};

// Recounts the summary from the files and sets the status.
void tally_report(Report& report);

Json report_json(const Report& report);
Json summary_json(const Summary& summary);
Json report_settings_json(const ReportSettings& settings);
Json file_result_json(const FileResult& file);

// The name to show for a one-shot JSON contract: its trimmed "name", else "Custom contract".
std::string contract_name(const Json& contract);
// Where a run with this contract saves: from its "output" object, else the given output.
PresetOutput contract_output(const Json& contract, const PresetOutput& fallback);

}  // namespace vellamora
