/*
 * Compares the text that write_report_text hands out in pieces with the whole JSON tree formatted
 * at once, and checks where the pieces end and what a refusal does. The helpers build reports from
 * plain waiting files up to one with awkward values, and as_written joins the pieces back into one
 * string for the comparison.
 */
#include "output/results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellamora {
namespace {

// The index decides every varying value: 0 gives a video with id f0, 1 an image with id f1.
FileResult waiting_file(std::size_t i) {
  FileResult file;
  file.input = "C:\\clips\\clip" + std::to_string(i) + ".mov";
  file.mediaType = i % 2 ? "image" : "video";
  file.preset = "Web";
  file.status = "waiting";
  file.id = "f" + std::to_string(i);
  return file;
}

Report report_of(std::size_t files) {
  Report report;
  report.status = "ok";
  for (std::size_t i = 0; i < files; ++i) report.files.push_back(waiting_file(i));
  return report;
}

// Every field the report writes, and texts that need escaping or are not valid UTF-8.
Report full_report() {
  Report report = report_of(3);
  report.status = "partial";
  report.jobId = "job \"1\"";
  report.presets = {{"audio", "Voice"}, {"video", "Web \xc3\xa9"}};
  report.settings.output.skipLargerOutputs = true;
  report.settings.output.useHardwareAcceleration = true;
  report.settings.outputFile = "C:\\out\\small.mp4";
  report.settings.filenamePrefix = "";
  report.settings.filenameTemplate = "{name}\t{n}";
  report.settings.cpuThreads = 0;
  report.settings.outputFolder = "C:\\out";
  // Files 0 and 1 are reworked here while file 2 stays waiting, so one report mixes three
  // statuses.
  FileResult& saved = report.files[0];
  saved.status = "saved";
  saved.output = "C:\\out\\clip0.mp4";
  // The largest unsigned 64-bit value, which would come out changed if it passed through a signed
  // or floating-point number.
  saved.originalSize = 18446744073709551615u;
  saved.outputSize = 0;
  saved.replacedOriginal = true;
  FileResult& failed = report.files[1];
  failed.status = "failed";
  failed.outputFolder = "C:\\out\\\x01";
  failed.reason = "";
  failed.error = "bad \xff byte\nnext line";
  // The bytes ed a0 80 would encode a surrogate, which UTF-8 forbids, so this path tests invalid
  // text inside a plain string list.
  report.skipped = {"C:\\notes.txt", "C:\\\xed\xa0\x80.doc"};
  report.summary = {1, 0, 1, 1, -42};
  return report;
}

std::string as_written(const Report& report, std::vector<std::string>* pieces = nullptr) {
  std::string text;
  bool ok = write_report_text(report, [&](std::string_view piece) {
    text += piece;
    if (pieces) pieces->emplace_back(piece);
    return true;
  });
  EXPECT_TRUE(ok);
  return text;
}

TEST(WriteReportText, WritesWhatTheWholeTreeWrites) {
  struct Row {
    const char* name;
    Report report;
  };
  Report dry_run = report_of(2);
  dry_run.status = "dryRun";
  dry_run.files[0].status = "planned";
  dry_run.files[0].outputFolder = "C:\\clips";
  const Row rows[] = {
      {"no files", report_of(0)},
      {"one file", report_of(1)},
      {"every field", full_report()},
      {"a dry run", dry_run},
      {"a status never tallied", Report{}},
      {"more files than one piece holds", report_of(3000)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(as_written(row.report), json_pretty(report_json(row.report)) + "\n") << row.name;
  }
}

TEST(WriteReportText, PiecesEndAtLineEndsAndARefusedPieceStopsTheWriting) {
  std::vector<std::string> pieces;
  as_written(report_of(3000), &pieces);
  // With a single piece the loop below would show nothing about where a long text is split.
  ASSERT_GT(pieces.size(), 1u);
  for (const std::string& piece : pieces) EXPECT_EQ(piece.back(), '\n');

  int calls = 0;
  // The first call raises the count to 1, and 1 < 1 is false, so the very first piece is refused;
  // any further call would leave the count above 1.
  bool ok = write_report_text(report_of(3000), [&](std::string_view) { return ++calls < 1; });
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vellamora
