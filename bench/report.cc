// Tallying a compress report and writing it as pretty JSON, for 10,000 and 100,000 files:
// the time should grow with the number of files (a ratio near 10).
#include "output/report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json.h"

namespace {

using namespace vellamora;

// Builds a report of count made-up files whose statuses cycle with i % 5, so 10,000 files give
// 2,000 of each status. Only "saved" files get an output path, and only "failed" ones a reason and
// an error, so the entries differ in shape as well as in text.
Report make_report(std::size_t count) {
  Report report;
  report.jobId = "job-1";
  report.presets = {{"audio", "Voice"}, {"image", "Photos"}, {"video", "Web"}};
  report.settings.outputFolder = "C:\\Users\\me\\Compressed";
  report.files.reserve(count);
  static const char* const kStatuses[] = {"saved", "notSaved", "failed", "cancelled", "waiting"};
  for (std::size_t i = 0; i < count; ++i) {
    FileResult file;
    file.input = "C:\\Users\\me\\Videos\\holiday\\clip-" + std::to_string(i) + ".mov";
    file.mediaType = "video";
    file.preset = "Web";
    file.status = kStatuses[i % 5];
    file.originalSize = 10000000 + i;
    file.outputSize = 2500000 + i;
    if (file.status == "saved") file.output = "C:\\Users\\me\\Compressed\\clip-" + std::to_string(i) + ".mp4";
    if (file.status == "failed") {
      file.reason = "saveFailed";
      file.error = "The disk is full";
    }
    file.id = "f" + std::to_string(i);
    report.files.push_back(std::move(file));
  }
  // One skipped path for every hundred files, so this list grows in step with the other: 100
  // entries for 10,000 files and 1,000 for 100,000.
  for (std::size_t i = 0; i < count / 100; ++i) report.skipped.push_back("C:\\notes-" + std::to_string(i) + ".txt");
  return report;
}

// The best of a few runs, in milliseconds; the output size keeps the work from being dropped.
double measure(std::size_t count, std::size_t& bytes) {
  // Larger than any real timing, so the first round always replaces it.
  double best = 1e300;
  for (int round = 0; round < 10; ++round) {
    // Built anew in each round and before the clock starts: the cost of making the strings is not
    // counted, and no round is handed a report that was already tallied.
    Report report = make_report(count);
    auto start = std::chrono::steady_clock::now();
    tally_report(report);
    std::string text = json_pretty(report_json(report));
    auto stop = std::chrono::steady_clock::now();
    bytes = text.size();
    best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
  }
  return best;
}

}  // namespace

int main() {
  std::size_t small_bytes = 0;
  std::size_t large_bytes = 0;
  const double small = measure(10000, small_bytes);
  const double large = measure(100000, large_bytes);
  std::printf("report tally + JSON,  10,000 files: %8.2f ms (%zu bytes)\n", small, small_bytes);
  std::printf("report tally + JSON, 100,000 files: %8.2f ms (%zu bytes)\n", large, large_bytes);
  std::printf("ratio: %.2f\n", large / small);
  return 0;
}
