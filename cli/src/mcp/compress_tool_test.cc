#include "mcp/compress_tool.h"

#include <gtest/gtest.h>

#include "mcp/mcp_testing.h"
#include "output/report.h"

namespace vellamora {
namespace {

using testing::RecordingServer;

struct Reporter {
  RecordingServer recording;
  std::vector<FileResult> files;
  McpProgressReporter reporter;
  explicit Reporter(std::optional<Json> token = Json("t"), std::size_t count = 3)
      : files(count), reporter(recording.server, "7", std::move(token)) {}

  void files_event(std::string_view job_id) { reporter.on_job_event(job_event::Files{job_id, &files}); }
  void progress(std::size_t index, std::uint32_t percent) {
    reporter.on_job_event(job_event::FileProgress{index, percent});
  }
  void done(std::size_t index) { reporter.on_job_event(job_event::FileDone{index, &files.at(0)}); }

  // "progress total message" of each notification.
  std::vector<std::string> notes() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < recording.lines.size(); ++i) {
      Json line = recording.line(i);
      EXPECT_EQ(line["method"], "notifications/progress");
      const Json& params = line["params"];
      out.push_back(json_compact(params["progress"]) + " " + json_compact(params["total"]) + " " +
                    params["message"].get<std::string>());
    }
    return out;
  }
};

TEST(McpProgress, NumbersAreDoublesAddedInFileOrder) {
  Reporter r;
  r.files_event("j1");
  r.progress(0, 10);
  r.progress(1, 20);
  r.progress(0, 50);
  r.progress(2, 25);
  r.done(1);
  r.progress(0, 60);
  r.done(0);
  r.done(2);
  EXPECT_EQ(r.notes(), (std::vector<std::string>{
                           "0.0 3 Job j1: 0 of 3 files done", "0.1 3 Job j1: 0 of 3 files done",
                           "0.30000000000000004 3 Job j1: 0 of 3 files done", "0.7 3 Job j1: 0 of 3 files done",
                           "0.95 3 Job j1: 0 of 3 files done", "1.75 3 Job j1: 1 of 3 files done",
                           "1.85 3 Job j1: 1 of 3 files done", "2.25 3 Job j1: 2 of 3 files done",
                           "3.0 3 Job j1: 3 of 3 files done"}));
}

TEST(McpProgress, IndexesOutOfRangeChangeNothingButAreStillSent) {
  Reporter r(Json("t"), 1);
  r.files_event("");
  r.progress(5, 80);
  r.done(1);
  r.progress(0, 100);
  EXPECT_EQ(r.notes(), (std::vector<std::string>{"0.0 1 Job : 0 of 1 files done", "0.0 1 Job : 0 of 1 files done",
                                                 "0.0 1 Job : 0 of 1 files done", "1.0 1 Job : 0 of 1 files done"}));
  // A job without an id is known under the empty text.
  EXPECT_EQ(r.recording.server->state.job_calls, (std::map<std::string, std::string>{{"", "7"}}));
}

TEST(McpProgress, TokenEchoedUnchangedAndNoTokenNoNotification) {
  for (const char* token : {"null", "0", "\"abc\"", "{\"a\":[1]}"}) {
    Reporter r(*parse_json(token).value, 0);
    r.files_event("j");
    ASSERT_EQ(r.recording.lines.size(), 1u);
    EXPECT_EQ(r.recording.lines[0], std::string(R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":)") +
                                        token + R"(,"progress":0.0,"total":0,"message":"Job j: 0 of 0 files done"}})");
  }
  Reporter silent(std::nullopt);
  silent.files_event("j1");
  silent.progress(0, 50);
  silent.done(0);
  EXPECT_TRUE(silent.recording.lines.empty());
  // The job id is registered all the same, so cancel_compression reaches the call.
  EXPECT_EQ(silent.recording.server->state.job_calls.at("j1"), "7");
}

TEST(McpProgress, OtherEventsSendNothing) {
  Reporter r;
  Report report;
  r.reporter.on_job_event(job_event::Starting{false});
  r.reporter.on_job_event(job_event::Starting{true});
  r.reporter.on_job_event(job_event::RunSettings{&report});
  r.reporter.on_job_event(job_event::QueuePaused{true});
  EXPECT_TRUE(r.recording.lines.empty());
  EXPECT_TRUE(r.recording.server->state.job_calls.empty());
}

}  // namespace
}  // namespace vellamora
