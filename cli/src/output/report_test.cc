/*
 * Pins down how a finished job is summed up and written as JSON. Two small builders make file
 * records, and the tally tests check the overall status, counts and byte total that tally_report
 * derives from them. The JSON tests compare whole output texts, so key order, left-out keys and
 * defaults are all part of what is checked. The last two tests feed parsed contract texts to the
 * functions that take a display name and output settings from them, each with its own fallback.
 */
#include "output/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Rows name only the fields that matter; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vellamora {
namespace {

// Sets the three fields that start every expected JSON text below, so changing a value here means
// changing those texts too. Sizes, reason, error and output stay unset, which is what makes their
// keys disappear from the JSON.
FileResult file_with(std::string status) {
  FileResult file;
  file.input = "C:\\clips\\a.mov";
  file.mediaType = "video";
  file.preset = "Web";
  file.status = std::move(status);
  return file;
}

// Sets both sizes, the condition for a saved file to count towards bytesSaved.
FileResult sized(std::string status, std::uint64_t original, std::uint64_t output) {
  FileResult file = file_with(std::move(status));
  file.originalSize = original;
  file.outputSize = output;
  return file;
}

// One input and its expected outcome: `statuses` and `interrupted` go in, `status` and `summary`
// are what tally_report must leave behind.
struct TallyRow {
  const char* name;
  std::vector<const char*> statuses;
  bool interrupted;
  const char* status;
  Summary summary;
};

// The rows fix which status wins. An interruption gives "cancelled" even with no files. A failure
// beside a saved or notSaved file gives "partial", but beside only waiting files it stays
// "failed". A cancelled or waiting file without any failure gives "cancelled". Waiting files are
// counted under `cancelled`, so failed, waiting and saved yield 1, 1 and 1.
TEST(TallyReport, StatusAndCounts) {
  const TallyRow rows[] = {
      {"no files", {}, false, "ok", {}},
      {"all saved", {"saved", "saved"}, false, "ok", {.saved = 2}},
      {"a cancelled file wins over a saved one",
       {"saved", "cancelled"},
       false,
       "cancelled",
       {.saved = 1, .cancelled = 1}},
      {"failed, waiting and saved",
       {"failed", "waiting", "saved"},
       false,
       "partial",
       {.saved = 1, .failed = 1, .cancelled = 1}},
      {"failed and waiting only", {"failed", "waiting"}, false, "failed", {.failed = 1, .cancelled = 1}},
      {"failed only", {"failed"}, false, "failed", {.failed = 1}},
      {"failed and not saved", {"failed", "notSaved"}, false, "partial", {.notSaved = 1, .failed = 1}},
      {"every file not saved", {"notSaved", "notSaved", "notSaved"}, false, "ok", {.notSaved = 3}},
      {"interrupted while all saved", {"saved", "saved"}, true, "cancelled", {.saved = 2}},
      {"interrupted with no files", {}, true, "cancelled", {}},
      {"other words count nowhere", {"Saved", "done", "planned", ""}, false, "ok", {}},
  };
  for (const TallyRow& row : rows) {
    SCOPED_TRACE(row.name);
    Report report;
    // Leftover values show that the tally starts afresh: the row without files must end as "ok"
    // with zero saved, not "stale" with 99.
    report.status = "stale";
    report.summary.saved = 99;
    report.interrupted = row.interrupted;
    for (const char* status : row.statuses) report.files.push_back(file_with(status));
    tally_report(report);
    EXPECT_EQ(report.status, row.status);
    // Compares the whole summary, so a count that a row doesn't name must be zero, and so must
    // bytesSaved, as these files have no sizes.
    EXPECT_EQ(report.summary, row.summary);
  }
}

// Only saved files with both sizes add to the total: 1,500,000 - 500 = 1,499,500. The notSaved
// file would have taken off 8,000 and the failed one added 990.
TEST(TallyReport, BytesSavedFromSavedFilesWithBothSizes) {
  Report report;
  report.files.push_back(sized("saved", 2000000, 500000));  // +1,500,000
  report.files.push_back(sized("saved", 1000, 1500));       // -500
  FileResult no_output_size = file_with("saved");
  no_output_size.originalSize = 4000;
  report.files.push_back(no_output_size);                 // counted, adds nothing
  report.files.push_back(sized("notSaved", 1000, 9000));  // not a saved file
  report.files.push_back(sized("failed", 1000, 10));
  tally_report(report);
  EXPECT_EQ(report.summary.saved, 3u);
  EXPECT_EQ(report.summary.bytesSaved, 1499500);
  EXPECT_EQ(report.status, "partial");

  // Outputs that grew make the total negative, 1000 - 1500 = -500, so the subtraction must not
  // wrap around although the sizes are unsigned. Growth alone doesn't spoil the "ok" status.
  Report larger;
  larger.files.push_back(sized("saved", 1000, 1500));
  tally_report(larger);
  EXPECT_EQ(larger.summary.bytesSaved, -500);
  EXPECT_EQ(larger.status, "ok");
}

TEST(TallyReport, ChangesOnlyStatusAndSummary) {
  Report report;
  report.jobId = "job-1";
  report.presets = {{"video", "Web"}};
  report.skipped = {"C:\\clips\\notes.txt"};
  report.files = {sized("saved", 10, 5), file_with("waiting")};
  report.files[1].percent = 40;
  report.files[1].id = "f2";
  // The copy is taken before the tally so that the fields it must leave alone can be compared
  // afterwards.
  Report before = report;
  tally_report(report);
  EXPECT_EQ(report.jobId, before.jobId);
  EXPECT_EQ(report.presets, before.presets);
  EXPECT_EQ(report.skipped, before.skipped);
  EXPECT_EQ(report.files, before.files);
  // The waiting file turns the job "cancelled" without the interrupted flag, yet its own record
  // still says "waiting", as the comparison of files above shows.
  EXPECT_EQ(report.status, "cancelled");
}

// Optional keys appear only when their field is set, while replacedOriginal is written even when
// false.
TEST(ReportJson, FileResultKeyOrders) {
  FileResult saved = sized("saved", 2000000, 500000);
  saved.output = "C:\\clips\\a-small.mp4";
  saved.replacedOriginal = true;
  // The id and percent are set here to show that neither reaches the JSON text.
  saved.id = "f1";
  saved.percent = 100;

  FileResult not_saved = sized("notSaved", 1000, 1200);
  not_saved.reason = "largerThanOriginal";

  FileResult failed = file_with("failed");
  failed.originalSize = 1000;
  failed.reason = "saveFailed";
  failed.error = "The disk is full";

  FileResult cancelled = file_with("cancelled");
  cancelled.error = "Cancelled";

  FileResult planned = file_with("planned");
  planned.outputFolder = "C:\\out";

  // Fills the optional fields together, a mix the other cases lack, to fix their order: output,
  // outputFolder, originalSize, outputSize, reason, error.
  FileResult every_field = sized("failed", 1, 2);
  every_field.output = "o";
  every_field.outputFolder = "f";
  every_field.reason = "r";
  every_field.error = "e";

  const std::pair<const FileResult*, const char*> cases[] = {
      {&saved,
       R"({"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"saved",)"
       R"("output":"C:\\clips\\a-small.mp4","originalSize":2000000,"outputSize":500000,"replacedOriginal":true})"},
      {&not_saved, R"({"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"notSaved",)"
                   R"("originalSize":1000,"outputSize":1200,"reason":"largerThanOriginal","replacedOriginal":false})"},
      {&failed, R"({"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"failed",)"
                R"("originalSize":1000,"reason":"saveFailed","error":"The disk is full","replacedOriginal":false})"},
      {&cancelled, R"({"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"cancelled",)"
                   R"("error":"Cancelled","replacedOriginal":false})"},
      {&planned, R"({"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"planned",)"
                 R"("outputFolder":"C:\\out","replacedOriginal":false})"},
      {&every_field,
       R"({"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"failed","output":"o",)"
       R"("outputFolder":"f","originalSize":1,"outputSize":2,"reason":"r","error":"e","replacedOriginal":false})"},
  };
  for (const auto& [file, want] : cases) EXPECT_EQ(json_compact(file_result_json(*file)), want);
}

TEST(ReportJson, SettingsAlwaysHoldTheFiveBooleans) {
  ReportSettings settings;
  settings.output.useHardwareAcceleration = true;
  EXPECT_EQ(json_compact(report_settings_json(settings)),
            R"({"skipLargerOutputs":false,"preserveFolderStructure":false,"replaceOriginalFiles":false,)"
            R"("hardwareAcceleration":true,"reachTargetSizesWithoutAcceleration":false})");

  // Assigned in a different order from the expected text, so the key order has to come from the
  // writer. Being set is what counts, not the value: cpuThreads of 0 is written, though the key
  // was absent above.
  settings.outputFolder = "C:\\out";
  settings.cpuThreads = 0;
  settings.filenameTemplate = "{name}-small";
  settings.filenamePrefix = "";
  settings.outputFile = "C:\\out\\a.mp4";
  settings.output.skipLargerOutputs = true;
  EXPECT_EQ(json_compact(report_settings_json(settings)),
            R"({"skipLargerOutputs":true,"preserveFolderStructure":false,"replaceOriginalFiles":false,)"
            R"("hardwareAcceleration":true,"reachTargetSizesWithoutAcceleration":false,)"
            R"("outputFile":"C:\\out\\a.mp4","filenamePrefix":"","filenameTemplate":"{name}-small",)"
            R"("cpuThreads":0,"outputFolder":"C:\\out"})");
}

TEST(ReportJson, WholeReport) {
  Report report;
  // Met in the order video, image, audio; written in name order.
  report.presets["video"] = "Web";
  report.presets["image"] = "Photos";
  report.presets["audio"] = "Podcast contract";
  report.files = {sized("saved", 3000, 1000), file_with("waiting")};
  report.files[1].id = "f2";
  report.skipped = {"C:\\clips\\notes.txt"};
  report.interrupted = true;
  // Must run before report_json, which writes status and summary as they stand. Here that gives
  // one saved, one cancelled and 3000 - 1000 = 2000 bytes saved.
  tally_report(report);

  EXPECT_EQ(json_compact(report_json(report)),
            R"({"status":"cancelled","presets":{"audio":"Podcast contract","image":"Photos","video":"Web"},)"
            R"("settings":{"skipLargerOutputs":false,"preserveFolderStructure":false,"replaceOriginalFiles":false,)"
            R"("hardwareAcceleration":false,"reachTargetSizesWithoutAcceleration":false},)"
            R"("files":[{"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"saved",)"
            R"("originalSize":3000,"outputSize":1000,"replacedOriginal":false},)"
            R"({"input":"C:\\clips\\a.mov","mediaType":"video","preset":"Web","status":"waiting",)"
            R"("replacedOriginal":false}],"skipped":["C:\\clips\\notes.txt"],)"
            R"("summary":{"saved":1,"notSaved":0,"failed":0,"cancelled":1,"bytesSaved":2000}})");

  // Without an id the key was missing from the text above; once set, it comes between status and
  // presets.
  report.jobId = "job-7";
  Json with_id = report_json(report);
  auto it = with_id.begin();
  EXPECT_EQ((it++).key(), "status");
  EXPECT_EQ((it++).key(), "jobId");
  EXPECT_EQ((it++).key(), "presets");
  EXPECT_EQ(with_id["jobId"], "job-7");
}

// No tally here, since it would replace "dryRun" with "ok". Empty presets, files and skipped are
// still written, as {} or [], so a reader finds the same keys in each report.
TEST(ReportJson, EmptyDryRunReport) {
  Report report;
  report.status = "dryRun";
  EXPECT_EQ(json_pretty(report_json(report)),
            "{\n"
            "  \"status\": \"dryRun\",\n"
            "  \"presets\": {},\n"
            "  \"settings\": {\n"
            "    \"skipLargerOutputs\": false,\n"
            "    \"preserveFolderStructure\": false,\n"
            "    \"replaceOriginalFiles\": false,\n"
            "    \"hardwareAcceleration\": false,\n"
            "    \"reachTargetSizesWithoutAcceleration\": false\n"
            "  },\n"
            "  \"files\": [],\n"
            "  \"skipped\": [],\n"
            "  \"summary\": {\n"
            "    \"saved\": 0,\n"
            "    \"notSaved\": 0,\n"
            "    \"failed\": 0,\n"
            "    \"cancelled\": 0,\n"
            "    \"bytesSaved\": 0\n"
            "  }\n"
            "}");
}

// Trimming covers Unicode spaces too, such as U+00A0 and U+3000. A blank, missing or non-string
// name, or a root that isn't an object, gives "Custom contract".
TEST(ContractName, TrimmedNameOrCustomContract) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"Small web video"})", "Small web video"},
      {R"({"name":"  Podcast\t"})", "Podcast"},
      {"{\"name\":\"\\u00a0Voice\\u3000\"}", "Voice"},
      {R"({"name":"  "})", "Custom contract"},
      {R"({"name":""})", "Custom contract"},
      {R"({"name":3})", "Custom contract"},
      {R"({"name":null})", "Custom contract"},
      {R"({"title":"x"})", "Custom contract"},
      {R"(["name"])", "Custom contract"},
      {R"("name")", "Custom contract"},
  };
  for (const auto& [text, want] : cases) {
    auto parsed = parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat);
    // Stops the test before a failed parse is dereferenced on the next line.
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(contract_name(*parsed.value), want) << text;
  }
}

// An output object replaces the fallback as a whole, even when it is empty: its missing fields are
// not filled in from the fallback. That applies only if output is not an object or the root is not
// one.
TEST(ContractOutput, FromTheOutputObjectElseTheFallback) {
  const PresetOutput fallback{"fixedFolder", "D:\\Compressed", "{name}-web", "web-"};
  struct Case {
    const char* contract;
    PresetOutput want;
  };
  // The saveTo word is case-sensitive: "folder" becomes "fixedFolder", but "Folder" falls to
  // "sameFolder", as does a missing or non-string value. Unlike the contract name, a folder keeps
  // its surrounding spaces.
  const Case cases[] = {
      {R"({"output":{"saveTo":"folder"}})", {"fixedFolder", std::nullopt, std::nullopt, ""}},
      {R"({"output":{"saveTo":"Folder"}})", {"sameFolder", std::nullopt, std::nullopt, ""}},
      {R"({"output":{"saveTo":"ask","folder":"E:\\x"}})", {"ask", "E:\\x", std::nullopt, ""}},
      {R"({"output":{"folder":" E:\\x ","fileNameTemplate":"{name}"}})", {"sameFolder", " E:\\x ", "{name}", ""}},
      {R"({"output":{"saveTo":1,"folder":2,"fileNameTemplate":null}})", {"sameFolder", std::nullopt, std::nullopt, ""}},
      {R"({"output":{}})", {"sameFolder", std::nullopt, std::nullopt, ""}},
      {R"({"output":null})", fallback},
      {R"({"output":"folder"})", fallback},
      {R"({"name":"x"})", fallback},
      {R"([{"output":{"saveTo":"ask"}}])", fallback},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json(c.contract, kJsonMaxDepth, WideIntegers::AsFloat);
    ASSERT_TRUE(parsed.ok()) << c.contract;
    EXPECT_EQ(contract_output(*parsed.value, fallback), c.want) << c.contract;
  }
}

}  // namespace
}  // namespace vellamora
