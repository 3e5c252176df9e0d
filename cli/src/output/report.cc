/*
 * Counts a run's file results, derives the status word from the counts and turns the report into
 * JSON. tally_report has to run after the last change to a file's status, because report_json
 * copies status and summary as they stand. In the JSON, keys keep the order of the assignments and
 * an unset optional leaves its key out. The contract functions check the type of what they read
 * and fall back instead of failing.
 */
#include "output/report.h"

#include <exception>
#include <utility>

#include "base/unicode.h"

namespace vellamora {

// Starts from a fresh Summary, so a second call does not add to the first. The old status is lost
// as well: a report marked "dryRun" whose files are all "planned" would come out as "ok".
void tally_report(Report& report) {
  Summary summary;
  for (const FileResult& file : report.files) {
    const std::string& status = file.status;
    if (status == "saved") {
      ++summary.saved;
      // Without both sizes the file still counts as saved but adds no bytes. With 1000 in and 1500
      // out the unsigned difference wraps, and the cast back reads it as -500.
      if (file.originalSize && file.outputSize) {
        // Two's-complement wrap keeps the sum exact for any realistic sizes and never traps.
        summary.bytesSaved = static_cast<std::int64_t>(static_cast<std::uint64_t>(summary.bytesSaved) +
                                                       (*file.originalSize - *file.outputSize));
      }
    } else if (status == "notSaved") {
      ++summary.notSaved;
    } else if (status == "failed") {
      ++summary.failed;
    } else if (status == "cancelled" || status == "waiting") {
      ++summary.cancelled;
    }
  }
  // Includes files whose status counts nowhere. One failed and one notSaved file give 1 against a
  // total of 2, hence "partial" and not "failed".
  const std::uint64_t total = report.files.size();
  // Comes first so that an interrupted run is "cancelled" even when all its files were saved.
  if (report.interrupted) {
    report.status = "cancelled";
  } else if (summary.cancelled > 0 && summary.failed == 0) {
    report.status = "cancelled";
  } else if (summary.failed > 0 && summary.failed + summary.cancelled == total) {
    report.status = "failed";
  } else if (summary.failed > 0 || summary.cancelled > 0) {
    report.status = "partial";
  } else {
    report.status = "ok";
  }
  report.summary = summary;
}

Json summary_json(const Summary& summary) {
  Json object = Json::object();
  object["saved"] = summary.saved;
  object["notSaved"] = summary.notSaved;
  object["failed"] = summary.failed;
  object["cancelled"] = summary.cancelled;
  object["bytesSaved"] = summary.bytesSaved;
  return object;
}

// The optionals are tested for presence, not value, so cpuThreads 0 and an empty prefix are
// written.
Json report_settings_json(const ReportSettings& settings) {
  Json object = Json::object();
  write_output_settings_fields(settings.output, object);
  if (settings.outputFile) object["outputFile"] = *settings.outputFile;
  if (settings.filenamePrefix) object["filenamePrefix"] = *settings.filenamePrefix;
  if (settings.filenameTemplate) object["filenameTemplate"] = *settings.filenameTemplate;
  if (settings.cpuThreads) object["cpuThreads"] = *settings.cpuThreads;
  if (settings.outputFolder) object["outputFolder"] = *settings.outputFolder;
  return object;
}

Json file_result_json(const FileResult& file) {
  Json object = Json::object();
  object["input"] = file.input;
  object["mediaType"] = file.mediaType;
  object["preset"] = file.preset;
  object["status"] = file.status;
  if (file.output) object["output"] = *file.output;
  if (file.outputFolder) object["outputFolder"] = *file.outputFolder;
  if (file.originalSize) object["originalSize"] = *file.originalSize;
  if (file.outputSize) object["outputSize"] = *file.outputSize;
  if (file.reason) object["reason"] = *file.reason;
  if (file.error) object["error"] = *file.error;
  object["replacedOriginal"] = file.replacedOriginal;
  return object;
}

// Gives a null value when building throws; write_report_text checks for that.
Json report_json(const Report& report) {
  try {
    Json object = Json::object();
    object["status"] = report.status;
    if (report.jobId) object["jobId"] = *report.jobId;
    Json presets = Json::object();
    for (const auto& [media_type, name] : report.presets) presets[media_type] = name;
    object["presets"] = std::move(presets);
    object["settings"] = report_settings_json(report.settings);
    Json files = Json::array();
    files.get_ref<Json::array_t&>().reserve(report.files.size());
    for (const FileResult& file : report.files) files.push_back(file_result_json(file));
    object["files"] = std::move(files);
    Json skipped = Json::array();
    for (const std::string& path : report.skipped) skipped.push_back(path);
    object["skipped"] = std::move(skipped);
    object["summary"] = summary_json(report.summary);
    return object;
  } catch (const std::exception&) {
    return Json();
  }
}

std::string contract_name(const Json& contract) {
  if (contract.is_object()) {
    if (const std::string* name = json_string_at(contract, "name")) {
      std::string_view trimmed = trim_unicode(*name);
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return "Custom contract";
}

// The fallback is used whole or not at all. Once "output" is an object, even an empty one, a
// missing folder or template stays unset and is not filled in from the fallback.
PresetOutput contract_output(const Json& contract, const PresetOutput& fallback) {
  const Json* output = contract.is_object() ? json_find(contract, "output") : nullptr;
  if (!output || !output->is_object()) return fallback;
  PresetOutput result;
  const std::string* save_to = json_string_at(*output, "saveTo");
  if (save_to && *save_to == "ask") {
    result.saveLocation = "ask";
  } else if (save_to && *save_to == "folder") {
    result.saveLocation = "fixedFolder";
  } else {
    result.saveLocation = "sameFolder";
  }
  if (const std::string* folder = json_string_at(*output, "folder")) result.saveFolder = *folder;
  if (const std::string* name_template = json_string_at(*output, "fileNameTemplate")) {
    result.fileNameTemplate = *name_template;
  }
  return result;
}

}  // namespace vellamora
