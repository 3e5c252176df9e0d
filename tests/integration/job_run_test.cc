// Following a compress job against the stand-in app: the events the sink hears, in line order,
// and the cancel signal (set early, set often, or given up by its sender).

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel_signal.h"
#include "job/job.h"
#include "output/report.h"
#include "support.h"

namespace vellamora::testing {
namespace {

// Writes each event as a short text and runs `action` after it.
class EventLog final : public ProgressSink {
 public:
  void on_job_event(const JobEvent& event) override {
    // The branches use if constexpr because each event type has other members, and a plain if
    // would have to compile them all for every type. The last branch takes whatever is left, so a
    // new event type without a paused member fails to compile here.
    std::visit(
        [this](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, job_event::Starting>) {
            lines.push_back("Starting " + std::to_string(e.preparing_tools));
          } else if constexpr (std::is_same_v<E, job_event::RunSettings>) {
            // The quotes make an empty status visible, as in "RunSettings '' 0 2": no status yet,
            // no files, two presets.
            lines.push_back("RunSettings '" + e.report->status + "' " + std::to_string(e.report->files.size()) +
                            " " + std::to_string(e.report->presets.size()));
          } else if constexpr (std::is_same_v<E, job_event::Files>) {
            lines.push_back("Files " + std::string(e.job_id) + " " + std::to_string(e.files->size()));
          } else if constexpr (std::is_same_v<E, job_event::FileProgress>) {
            lines.push_back("FileProgress " + std::to_string(e.index) + " " + std::to_string(e.percent));
          } else if constexpr (std::is_same_v<E, job_event::FileDone>) {
            lines.push_back("FileDone " + std::to_string(e.index) + " " + e.result->status);
          } else {
            lines.push_back("QueuePaused " + std::to_string(e.paused));
          }
        },
        event);
    // The action runs inside the callback, after the line is stored. A signal it sends is thus set
    // before the job code goes on from this event.
    if (action) action(lines.back());
  }
  std::vector<std::string> lines;
  std::function<void(const std::string&)> action;
};

// Each preset is the default for its media type. The tests name no preset in the options, so
// clip.mov gets "Standard" and photo.jpg gets "Small".
Json preset(const char* id, const char* name, const char* media) {
  return {{"id", id}, {"name", name}, {"mediaType", media}, {"isDefault", true}, {"output", {{"saveLocation", "sameFolder"}}}};
}

class JobRun : public AppLinkTest {
 protected:
  void SetUp() override {
    AppLinkTest::SetUp();
    clip_ = path("clip.mov");
    // The temporary stream closes at the end of the statement, so the bytes are written before any
    // job starts. u8path reads the name as UTF-8 whatever the platform's own narrow encoding is.
    std::ofstream(std::filesystem::u8path(clip_)) << "video bytes";
    photo_ = path("photo.jpg");
    std::ofstream(std::filesystem::u8path(photo_)) << "image bytes";
  }

  // The id ties later events to a file: the app reports on "f1" and "f2", and the sink hears of
  // index 0 and 1.
  Json item(const char* id, const std::string& file, const char* media) const {
    return {{"id", id}, {"path", file}, {"mediaType", media}};
  }

  // The app answers compress with these lines, the first being the job's acceptance.
  void start_with_job(const Json& compress_lines) {
    // Three presets are on offer, but no input is audio, so "Podcast" goes unused and RunSettings
    // counts two.
    Json settings = {{"presets", Json::array({preset("v", "Standard", "video"), preset("i", "Small", "image"),
                                              preset("a", "Podcast", "audio")})},
                     {"output", {{"skipLargerOutputs", false}, {"preserveFolderStructure", false},
                                 {"replaceOriginalFiles", false}, {"useHardwareAcceleration", false},
                                 {"reachTargetSizesWithoutAcceleration", false}}}};
    Json files = Json::array({item("f1", clip_, "video"), item("f2", photo_, "image")});
    Json scenario = {{"settings", settings},
                     {"requests", {{"expand", {{"reply", {{"type", "expanded"}, {"files", files}}}}},
                                   {"compress", {{"lines", compress_lines}}}}}};
    start_app(scenario);
  }

  Json accepted() const {
    return {{"send", {{"type", "accepted"}, {"jobId", "j1"},
                      {"files", Json::array({item("f1", clip_, "video"), item("f2", photo_, "image")})}}}};
  }

  // The outer optional stays empty if the coroutine never gets to its end, and the inner Result
  // tells a report from an error. That is why the tests check both before they use the report.
  std::optional<Result<Report>> run_job(ProgressSink* sink, CancelReceiver receiver) {
    JobOptions options;
    options.inputs = {clip_, photo_};
    std::optional<Result<Report>> outcome;
    run([&]() -> asio::awaitable<void> { outcome = co_await run_compress_job(options, sink, std::move(receiver)); });
    return outcome;
  }

  // Once every connection has closed, the app's log holds all it received.
  std::vector<std::string> received_types() const {
    // Without this wait the list could be read while the app is still logging, and a late cancel
    // would be missed.
    EXPECT_TRUE(wait_for([this] { return count_events("closed") == count_events("open"); }));
    std::vector<std::string> types;
    for (const Json& message : received()) types.push_back(message.value("type", "?"));
    return types;
  }

  std::string clip_;
  std::string photo_;
};

// Wraps a message as a scenario entry, so that the app sends it as one line.
Json send(Json message) { return {{"send", std::move(message)}}; }

// The script mixes ordinary events with odd values: a percent above 100, progress for a file
// already done, a fractional number and a text in place of a boolean.
TEST_F(JobRun, TheSinkHearsEveryChangeInLineOrderAndTheReportIsTheSameWithoutIt) {
  start_with_job(Json::array({accepted(),
                              send({{"type", "progress"}, {"id", "f1"}, {"progress", 150}}),
                              send({{"type", "paused"}, {"paused", true}}),
                              send({{"type", "file"}, {"item", {{"id", "f1"}, {"status", "done"}, {"savedPath", "/o/clip.mp4"}}}}),
                              send({{"type", "progress"}, {"id", "f1"}, {"progress", 7}}),
                              send({{"type", "progress"}, {"id", "f2"}, {"progress", 42.0}}),
                              send({{"type", "file"}, {"item", {{"id", "f2"}, {"status", "failed"}}}}),
                              send({{"type", "paused"}, {"paused", "true"}}),
                              send({{"type", "done"}})}));
  auto [sender, receiver] = make_cancel_signal();
  EventLog sink;
  std::optional<Result<Report>> with_sink = run_job(&sink, std::move(receiver));
  ASSERT_TRUE(with_sink && *with_sink);
  // The progress of 150 is held to 100. The 42.0 is no whole number in JSON and counts as 0, and
  // the text "true" is no boolean, so the queue counts as not paused. Progress after "done" is
  // still passed on, as "FileProgress 0 7".
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"RunSettings '' 0 2", "Files j1 2", "FileProgress 0 100",
                                                  "QueuePaused 1", "FileDone 0 saved", "FileProgress 0 7",
                                                  "FileProgress 1 0", "FileDone 1 failed", "QueuePaused 0"}));
  const Report& report = with_sink->value();
  // One file was saved and the other failed, which makes the whole run "partial".
  EXPECT_EQ(report.status, "partial");
  EXPECT_EQ(report.files[0].percent, 7);  // a saved file still takes its progress
  EXPECT_FALSE(report.interrupted);

  auto [sender2, receiver2] = make_cancel_signal();
  std::optional<Result<Report>> without_sink = run_job(nullptr, std::move(receiver2));
  ASSERT_TRUE(without_sink && *without_sink);
  // Comparing the complete JSON shows that the report is built from the events themselves and does
  // not depend on anyone listening.
  EXPECT_EQ(json_compact(report_json(without_sink->value())), json_compact(report_json(report)));
  // Each run makes its own greeting and asks for the settings again. No cancel appears, as neither
  // signal was set.
  EXPECT_EQ(received_types(), (std::vector<std::string>{"hello", "getSettings", "expand", "compress",
                                                        "hello", "getSettings", "expand", "compress"}));
}

TEST_F(JobRun, ASignalSetBeforeTheJobIsSentKeepsItFromBeingSent) {
  start_with_job(Json::array({accepted(), send({{"type", "done"}})}));
  auto [sender, receiver] = make_cancel_signal();
  // The signal is set before run_job, so the job finds it already there and gets no later change
  // to wake it.
  sender.send(true);
  EventLog sink;
  std::optional<Result<Report>> outcome = run_job(&sink, std::move(receiver));
  ASSERT_TRUE(outcome && *outcome);
  const Report& report = outcome->value();
  EXPECT_TRUE(report.interrupted);
  EXPECT_EQ(report.status, "cancelled");
  EXPECT_FALSE(report.jobId.has_value());
  ASSERT_EQ(report.files.size(), 2u);  // as expanded, none of them sent
  EXPECT_EQ(report.files[0].input, clip_);
  EXPECT_EQ(report.files[0].mediaType, "video");
  EXPECT_EQ(report.files[0].preset, "Standard");
  EXPECT_EQ(report.files[1].input, photo_);
  EXPECT_EQ(report.files[1].preset, "Small");
  for (const FileResult& file : report.files) EXPECT_EQ(file.status, "waiting");
  EXPECT_EQ(report.summary.cancelled, 2u);
  // There is no "Files" line because the app never accepted a job; for the same reason the report
  // has no job id.
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"RunSettings '' 0 2"}));
  // Settings and expand are still asked for, as the report needs them to list the files with their
  // presets. Only compress is held back.
  EXPECT_EQ(received_types(), (std::vector<std::string>{"hello", "getSettings", "expand"}));
}

TEST_F(JobRun, ASignalSetOnceTheJobIsKnownCancelsIt) {
  // The app stops at "waitFor" until a cancel arrives, so the file result cannot overtake the
  // signal. If no cancel were sent, the job would not get past this point.
  start_with_job(Json::array({accepted(), Json{{"waitFor", "cancel"}},
                              send({{"type", "file"}, {"item", {{"id", "f1"}, {"status", "done"}, {"savedPath", "/o/c.mp4"}}}}),
                              send({{"type", "done"}})}));
  auto [sender, receiver] = make_cancel_signal();
  EventLog sink;
  // The capture is written with its own name because C++17 does not let a lambda capture a
  // structured binding directly.
  sink.action = [&sender = sender](const std::string& line) {
    // The prefix "Files" matches only the event that announces the job; "FileDone" and
    // "FileProgress" differ in their fifth letter.
    if (line.rfind("Files", 0) == 0) sender.send(true);
  };
  std::optional<Result<Report>> outcome = run_job(&sink, std::move(receiver));
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_TRUE(outcome->value().interrupted);
  EXPECT_EQ(outcome->value().status, "cancelled");  // although the one reported file was saved
  // The app said nothing about the second file before "done", so it keeps the state it started
  // with.
  EXPECT_EQ(outcome->value().files[1].status, "waiting");
  EXPECT_EQ(received_types(), (std::vector<std::string>{"hello", "getSettings", "expand", "compress", "cancel"}));
  EXPECT_EQ(received_text().back(), R"({"type":"cancel"})");
}

TEST_F(JobRun, OneCancelHoweverOftenTheSignalIsSet) {
  // The pause between the two results leaves time for a second cancel, set off by the first
  // "FileDone", to reach the app and show up in its log.
  start_with_job(Json::array({accepted(), Json{{"waitFor", "cancel"}},
                              send({{"type", "file"}, {"item", {{"id", "f1"}, {"status", "cancelled"}}}}),
                              Json{{"delayMs", 200}},
                              send({{"type", "file"}, {"item", {{"id", "f2"}, {"status", "cancelled"}}}}),
                              send({{"type", "done"}})}));
  auto [sender, receiver] = make_cancel_signal();
  EventLog sink;
  sink.action = [&sender = sender](const std::string& line) {
    if (line.rfind("Files", 0) == 0 || line.rfind("FileDone", 0) == 0) {
      // The signal goes up, down and up again on "Files" and on both "FileDone" events. Taking it
      // back must not undo the cancel, and setting it again must not send another.
      sender.send(true);
      sender.send(false);
      sender.send(true);
    }
  };
  std::optional<Result<Report>> outcome = run_job(&sink, std::move(receiver));
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_TRUE(outcome->value().interrupted);
  EXPECT_EQ(received_types(), (std::vector<std::string>{"hello", "getSettings", "expand", "compress", "cancel"}));
}

TEST_F(JobRun, ASenderThatGoesAwayLeavesTheJobToFinish) {
  // The pause keeps the job running when the sender goes away, so its loss is noticed in the
  // middle of the job and not after it.
  start_with_job(Json::array({accepted(), Json{{"delayMs", 300}},
                              send({{"type", "file"}, {"item", {{"id", "f1"}, {"status", "done"}, {"savedPath", "/o/c.mp4"}}}}),
                              send({{"type", "file"}, {"item", {{"id", "f2"}, {"status", "done"}, {"savedPath", "/o/p.jpg"}}}}),
                              send({{"type", "done"}})}));
  auto [sender, receiver] = make_cancel_signal();
  // Holding the sender in an optional lets the callback destroy it while the job runs; the one
  // from the pair is only a moved-from shell after this.
  std::optional<CancelSender> held(std::move(sender));
  EventLog sink;
  sink.action = [&held](const std::string& line) {
    if (line.rfind("Files", 0) == 0) {
      held->send(false);  // a change to false asks for nothing
      held.reset();
    }
  };
  std::optional<Result<Report>> outcome = run_job(&sink, std::move(receiver));
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_FALSE(outcome->value().interrupted);
  EXPECT_EQ(outcome->value().status, "ok");
  EXPECT_EQ(received_types(), (std::vector<std::string>{"hello", "getSettings", "expand", "compress"}));
}

TEST_F(JobRun, AnErrorEventAfterTheCancelEndsTheRunWithIt) {
  // The error comes in answer to the cancel and there is no "done", so the error itself has to end
  // the job.
  start_with_job(Json::array({accepted(), Json{{"waitFor", "cancel"}},
                              send({{"type", "error"}, {"code", "notReady"}, {"message", "Stopped."}})}));
  auto [sender, receiver] = make_cancel_signal();
  EventLog sink;
  sink.action = [&sender = sender](const std::string& line) {
    if (line.rfind("Files", 0) == 0) sender.send(true);
  };
  std::optional<Result<Report>> outcome = run_job(&sink, std::move(receiver));
  ASSERT_TRUE(outcome);
  // The run did finish, but with an error: the app's error wins over the interrupted report that a
  // cancel otherwise gives.
  ASSERT_FALSE(*outcome);
  // The code is a C string, so its characters are compared; EXPECT_EQ would compare the two
  // addresses.
  EXPECT_STREQ(outcome->error().code, "notReady");
  EXPECT_EQ(outcome->error().exit_code, 4);
  EXPECT_EQ(outcome->error().message, "Stopped.");
}

}  // namespace
}  // namespace vellamora::testing
