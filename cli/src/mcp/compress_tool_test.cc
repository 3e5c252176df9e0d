/*
 * Drives an McpProgressReporter with job events on a manual clock and compares the notification
 * lines it writes, then checks the compress answer written in pieces against the line made from
 * the result tree. Reporter ties the parts together: events go straight to on_job_event, while
 * wait() moves the clock and runs the tasks that fall due, so a held notification goes out during
 * a wait or a flush. A files event has to come before progress or done, because it sets the file
 * count their indexes are checked against. Each line is stamped with the milliseconds waited so
 * far.
 */
#include "mcp/compress_tool.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "mcp/jsonrpc.h"
#include "mcp/mcp_testing.h"
#include "mcp/tool_result.h"
#include "output/report.h"
#include "testing/manual_clock.h"

namespace vellamora {
namespace {

using std::chrono::milliseconds;
using testing::RecordingServer;

// Members are destroyed in reverse order, so the reporter goes before the server and the clock it
// uses. The gate is shared with the reporter, so a test can cancel the call midway.
struct Reporter {
  testing::ManualClock clock;  // outlives the runtime's sleeping tasks
  RecordingServer recording;
  std::vector<FileResult> files;
  std::shared_ptr<CallGate> gate = std::make_shared<CallGate>();
  std::optional<McpProgressReporter> reporter;
  int elapsed_ms = 0;
  std::vector<int> sent_at_ms;  // of each line

  // The clock and the wrapped write are set before the reporter is made, because its pacer takes
  // the server's clock in the constructor. The wrapper captures this, so a Reporter must stay
  // where it was built.
  explicit Reporter(std::optional<Json> token = Json("t"), std::size_t count = 3) : files(count) {
    recording.server->clock = &clock;
    auto write = recording.server->write;
    recording.server->write = [this, write](std::string_view bytes) {
      write(bytes);
      // resize fills only the new entries, so lines already stamped keep their time.
      sent_at_ms.resize(recording.lines.size(), elapsed_ms);
    };
    // "7" is the call key that job_calls is expected to hold for the job id.
    reporter.emplace(recording.server, "7", std::move(token), gate);
  }

  void files_event(std::string_view job_id) { reporter->on_job_event(job_event::Files{job_id, &files}); }
  void progress(std::size_t index, std::uint32_t percent) {
    reporter->on_job_event(job_event::FileProgress{index, percent});
  }
  // The first file's result stands in for each finish, since the reporter reads only the index.
  // With no files at(0) throws, so a test with a count of 0 cannot call this.
  void done(std::size_t index) { reporter->on_job_event(job_event::FileDone{index, &files.at(0)}); }
  // A millisecond at a time, so a held rise is seen to go out at its very deadline.
  void wait(int ms) {
    for (int i = 0; i < ms; ++i) {
      ++elapsed_ms;
      clock.advance(milliseconds(1));
      // An io_context that has run out of work counts as stopped, and poll() would then run
      // nothing until restart().
      recording.io.restart();
      recording.io.poll();
    }
  }

  // "progress total message" of each notification.
  std::vector<std::string> notes() const {
    // json_compact writes a double with its point, so progress reads "0.0" where the integer total
    // reads "3".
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
  // The notes with the millisecond each went out at in front.
  std::vector<std::string> timed_notes() const {
    std::vector<std::string> out = notes();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::to_string(sent_at_ms.at(i)) + " " + out[i];
    return out;
  }
};

// Events a whole interval apart: each rise goes out as it comes.
TEST(McpProgress, NumbersAreDoublesAddedInFileOrder) {
  // Each value is the running fractions added up plus the count of finished files. 0.1 + 0.2 gives
  // 0.30000000000000004, and 0.5 + 0.2 + 0.25 gives 0.95. done(1) then takes file 1 out of the
  // running sum and counts it whole: 0.5 + 0.25 + 1 = 1.75. Adding in another order could change
  // the last digits.
  Reporter r;
  r.files_event("j1");
  for (auto step : std::vector<std::function<void()>>{
           [&] { r.progress(0, 10); }, [&] { r.progress(1, 20); }, [&] { r.progress(0, 50); },
           [&] { r.progress(2, 25); }, [&] { r.done(1); }, [&] { r.progress(0, 60); }, [&] { r.done(0); },
           [&] { r.done(2); }}) {
    r.wait(100);
    step();
  }
  // The last finish went out as it came, so this flush adds no line.
  r.reporter->flush();
  EXPECT_EQ(r.notes(), (std::vector<std::string>{
                           "0.0 3 Job j1: 0 of 3 files done", "0.1 3 Job j1: 0 of 3 files done",
                           "0.30000000000000004 3 Job j1: 0 of 3 files done", "0.7 3 Job j1: 0 of 3 files done",
                           "0.95 3 Job j1: 0 of 3 files done", "1.75 3 Job j1: 1 of 3 files done",
                           "1.85 3 Job j1: 1 of 3 files done", "2.25 3 Job j1: 2 of 3 files done",
                           "3.0 3 Job j1: 3 of 3 files done"}));
}

// With one file only index 0 exists, so 5 and 1 are ignored. 100 percent counts as 0.99 because
// the file has not finished.
TEST(McpProgress, IndexesOutOfRangeChangeNothingAndSendNothing) {
  Reporter r(Json("t"), 1);
  r.files_event("");
  r.wait(100);
  r.progress(5, 80);
  r.wait(100);
  r.done(1);
  r.wait(100);
  r.progress(0, 100);
  r.wait(100);
  EXPECT_EQ(r.notes(), (std::vector<std::string>{"0.0 1 Job : 0 of 1 files done", "0.99 1 Job : 0 of 1 files done"}));
  // A job without an id is known under the empty text.
  EXPECT_EQ(r.recording.server->state.job_calls, (std::map<std::string, std::string>{{"", "7"}}));
}

// A value has to beat the last one sent, not the last one reached: once 0.5 has gone out, the fall
// to 0.4 and the climb to 0.45 send nothing, and 0.6 is next. A finished file ignores further
// progress, so file 0 stays at a whole one.
TEST(McpProgress, OnlyARiseIsSent) {
  Reporter r(Json("t"), 2);
  r.files_event("j");
  for (auto step : std::vector<std::function<void()>>{
           [&] { r.progress(0, 50); }, [&] { r.progress(0, 50); } /* unchanged */,
           [&] { r.progress(0, 40); } /* falls */, [&] { r.progress(0, 45); } /* below the last sent */,
           [&] { r.progress(0, 60); }, [&] { r.progress(1, 0); } /* unchanged */,
           [&] { r.progress(0, 100); } /* 0.99 until it is done */, [&] { r.progress(0, 100); },
           [&] { r.done(0); }, [&] { r.done(0); } /* once only */, [&] { r.progress(0, 30); } /* done stays done */,
           [&] { r.progress(1, 10); }, [&] { r.progress(1, 250); } /* above 100 counts as 99 too */,
           [&] { r.done(1); }}) {
    r.wait(100);
    step();
  }
  r.wait(100);
  EXPECT_EQ(r.notes(), (std::vector<std::string>{
                           "0.0 2 Job j: 0 of 2 files done", "0.5 2 Job j: 0 of 2 files done",
                           "0.6 2 Job j: 0 of 2 files done", "0.99 2 Job j: 0 of 2 files done",
                           "1.0 2 Job j: 1 of 2 files done", "1.1 2 Job j: 1 of 2 files done",
                           "1.99 2 Job j: 1 of 2 files done", "2.0 2 Job j: 2 of 2 files done"}));
}

// However fast the events come, the flush before the answer sends the total, with every file
// counted done; each finish has raised the value on the way.
TEST(McpProgress, OnlyTheLastFinishReachesTheTotal) {
  Reporter r(Json("t"), 3);
  r.files_event("j");
  for (std::size_t i = 0; i < 3; ++i) r.progress(i, 100);
  // The three rises come within one interval of the first line, so a single line carries them all:
  // 0.99 added three times gives 2.9699999999999998 as doubles.
  r.wait(100);
  for (std::size_t i = 0; i < 3; ++i) {
    r.done(i);
    r.wait(100);
  }
  EXPECT_EQ(r.notes(), (std::vector<std::string>{
                           "0.0 3 Job j: 0 of 3 files done", "2.9699999999999998 3 Job j: 0 of 3 files done",
                           "2.98 3 Job j: 1 of 3 files done", "2.99 3 Job j: 2 of 3 files done",
                           "3.0 3 Job j: 3 of 3 files done"}));
  // The same events with no time between them: what follows the first line is held, and the flush
  // sends just 3.0, still at 0 ms.
  Reporter fast(Json("t"), 3);
  fast.files_event("j");
  for (std::size_t i = 0; i < 3; ++i) fast.progress(i, 100);
  for (std::size_t i = 0; i < 3; ++i) fast.done(i);
  fast.reporter->flush();
  EXPECT_EQ(fast.timed_notes(),
            (std::vector<std::string>{"0 0.0 3 Job j: 0 of 3 files done", "0 3.0 3 Job j: 3 of 3 files done"}));
  // The flush has left nothing held, so no timer adds a third line.
  fast.wait(300);
  EXPECT_EQ(fast.recording.lines.size(), 2u);
}

// A rise held back goes out when its interval is up, without a further event, with the
// progress, total and message current then.
TEST(McpProgress, AHeldRiseGoesOutWhenItsIntervalIsUp) {
  Reporter r;
  r.files_event("j1");
  r.wait(10);
  r.progress(0, 10);
  r.wait(40);
  r.progress(0, 30);
  r.wait(10);
  r.done(1);
  // 10 + 40 + 10 + 39 makes 99 ms since the line at 0, one short of the interval.
  r.wait(39);
  EXPECT_EQ(r.recording.lines.size(), 1u);
  // At 100 ms the line carries what holds by then: 0.3 for file 0 plus 1 for the finished file 1.
  r.wait(1);
  r.wait(300);
  EXPECT_EQ(r.timed_notes(), (std::vector<std::string>{"0 0.0 3 Job j1: 0 of 3 files done",
                                                       "100 1.3 3 Job j1: 1 of 3 files done"}));
}

TEST(McpProgress, AFlushSendsWhatIsHeldAtOnceAndNothingFollowsIt) {
  Reporter r;
  r.files_event("j1");
  r.wait(10);
  r.progress(0, 10);
  r.wait(10);
  r.reporter->flush();
  // Nothing has risen since the first flush, so neither this one nor the one after the wait writes
  // a line.
  r.reporter->flush();
  r.wait(300);
  r.reporter->flush();
  EXPECT_EQ(r.timed_notes(), (std::vector<std::string>{"0 0.0 3 Job j1: 0 of 3 files done",
                                                       "20 0.1 3 Job j1: 0 of 3 files done"}));
}

// The value a loop over every file gives, and the pacing rule itself.
TEST(McpProgress, SentValuesAreTheFullSumPacedAsTheRuleSays) {
  // Compares the reporter with a plain model of the rule, over 300 pseudo-random steps for each
  // seed and with one to seven files.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::size_t count = 1 + seed % 7;
    Reporter r(Json("t"), count);
    std::vector<std::uint8_t> finished(count, 0);
    std::vector<std::uint8_t> percents(count, 0);
    // Adds the unfinished files' fractions in file order and the finished count last, as the
    // reporter does, so both round alike.
    auto value = [&] {
      // Minus zero leaves the first term as it is, sign included. There is at least one file, so
      // the value itself does not come out as -0.0.
      double running = -0.0;
      std::size_t done = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (finished[i]) {
          ++done;
        } else {
          running += static_cast<double>(percents[i]) / 100.0;
        }
      }
      return std::pair(running + static_cast<double>(done), done);
    };
    std::vector<std::string> expected;
    std::optional<double> last;
    int last_ms = 0;
    bool held = false;
    // One try at sending. The held mark is cleared either way, but a value not above the last sent
    // writes nothing and leaves last_ms alone, so the interval still counts from the last line
    // written.
    auto attempt = [&](int ms) {
      held = false;
      auto [v, done] = value();
      if (last && !(v > *last)) return;
      last = v;
      last_ms = ms;
      expected.push_back(std::to_string(ms) + " " + json_compact(Json(v)) + " " + std::to_string(count) + " Job j: " +
                         std::to_string(done) + " of " + std::to_string(count) + " files done");
    };
    // Called after each step, also one that raised nothing, because attempt() compares the values
    // anyway. Within 100 ms of the last line the change is only marked as held.
    auto changed = [&](int ms) {
      held = true;
      if (!last || ms - last_ms >= 100) attempt(ms);
    };
    r.files_event("j");
    changed(0);
    // Unsigned arithmetic wraps by definition, so a seed gives the same steps on each run and a
    // failure can be repeated from its number.
    unsigned state = seed * 2654435761u;
    for (int step = 0; step < 300; ++step) {
      state = state * 1103515245u + 12345u;
      // Gaps run from 0 to 150 ms in steps of 10, so events fall inside the interval, exactly on
      // its end and beyond it.
      const int gap = static_cast<int>((state >> 4) % 16) * 10;
      // A held change that falls due within the coming gap is sent at its deadline, before the
      // event after the gap alters the value. A gap ending exactly on the deadline counts as well:
      // after a line at 0 and a gap ending at 100, the held value goes first.
      if (held && last_ms + 100 <= r.elapsed_ms + gap) attempt(last_ms + 100);
      r.wait(gap);
      const std::size_t index = (state >> 8) % (count + 1);  // now and then out of range
      // Values run from 0 to 103, so the cap at 99 is reached now and then.
      const std::uint32_t percent = (state >> 16) % 104;
      if ((state >> 28) % 5 == 0) {
        r.done(index);
        if (index < count) finished[index] = 1;
      } else {
        r.progress(index, percent);
        // This may change the percent of a finished file without effect, since value() leaves that
        // file's percent out.
        if (index < count) percents[index] = static_cast<std::uint8_t>(std::min<std::uint32_t>(percent, 99));
      }
      changed(r.elapsed_ms);
    }
    r.reporter->flush();
    // The model's side of the flush: a held change is tried at once, however short the time since
    // the last line.
    if (held) attempt(r.elapsed_ms);
    r.wait(300);
    EXPECT_EQ(r.timed_notes(), expected) << "seed " << seed;
  }
}

TEST(McpProgress, NothingOnceTheCallIsCancelled) {
  Reporter r;
  r.files_event("j1");
  r.wait(100);
  r.progress(0, 10);
  r.wait(10);
  r.progress(0, 20);  // held
  // Cancelled while 0.2 is held, so the timer's own send must stop too. send_if_risen looks at the
  // shared gate when it is about to write, not when the event came.
  r.gate->cancelled = true;
  r.wait(200);
  r.progress(0, 30);
  r.done(0);
  r.reporter->flush();
  r.wait(200);
  EXPECT_EQ(r.notes(), (std::vector<std::string>{"0.0 3 Job j1: 0 of 3 files done", "0.1 3 Job j1: 0 of 3 files done"}));
  // Still known by its job id: its work stops as any cancelled job's.
  EXPECT_EQ(r.recording.server->state.job_calls.at("j1"), "7");
}

TEST(McpProgress, NothingOnceTheReporterIsGone) {
  Reporter r;
  r.files_event("j1");
  r.wait(10);
  r.progress(0, 10);  // held, its timer asleep
  r.wait(10);
  // Destroys the reporter while its timer is waiting. The pacer goes with it, so the held 0.1 must
  // not be written and no task may stay asleep on the clock.
  r.reporter.reset();
  r.wait(300);
  EXPECT_EQ(r.notes(), (std::vector<std::string>{"0.0 3 Job j1: 0 of 3 files done"}));
  EXPECT_EQ(r.clock.sleeping(), 0u);
}

TEST(McpProgress, TokenEchoedUnchangedAndNoTokenNoNotification) {
  // False, 0 and an empty list are tokens like any other; only a missing token silences the
  // reporter.
  for (const char* token : {"0", "\"abc\"", "{\"a\":[1]}", "false", "[]"}) {
    // Zero files still give a first line, 0.0 of 0, because no earlier value stands against it.
    Reporter r(*parse_json(token, kJsonMaxDepth, WideIntegers::AsFloat).value, 0);
    r.files_event("j");
    ASSERT_EQ(r.recording.lines.size(), 1u);
    EXPECT_EQ(r.recording.lines[0], std::string(R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":)") +
                                        token + R"(,"progress":0.0,"total":0,"message":"Job j: 0 of 0 files done"}})");
  }
  // The line is the tree's compact text, whatever the job id holds.
  Reporter odd(Json("t"), 2);
  // The job id holds a quote, a reverse solidus, a letter outside ASCII and a line end, so the
  // line put together by hand must escape them just as json_compact does for the tree.
  odd.files_event("j\"1\\\u00e9\n");
  odd.progress(1, 30);
  odd.wait(100);
  Json params = {{"progressToken", "t"}, {"progress", 0.3}, {"total", 2}, {"message", "Job j\"1\\\u00e9\n: 0 of 2 files done"}};
  EXPECT_EQ(odd.recording.lines.at(1),
            json_compact(Json{{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", params}}));
  // Without a token note_rise returns before it reaches the pacer, so neither events nor the flush
  // nor the wait can write.
  Reporter silent(std::nullopt);
  silent.files_event("j1");
  silent.progress(0, 50);
  silent.done(0);
  silent.reporter->flush();
  silent.wait(200);
  EXPECT_TRUE(silent.recording.lines.empty());
  // The job id is registered all the same, so cancel_compression reaches the call.
  EXPECT_EQ(silent.recording.server->state.job_calls.at("j1"), "7");
}

TEST(McpProgress, OtherEventsSendNothing) {
  Reporter r;
  Report report;
  r.reporter->on_job_event(job_event::Starting{false});
  r.reporter->on_job_event(job_event::Starting{true});
  r.reporter->on_job_event(job_event::RunSettings{&report});
  r.reporter->on_job_event(job_event::QueuePaused{true});
  // No event here has noted a change, so the flush has nothing to send although a token is given.
  r.reporter->flush();
  r.wait(200);
  EXPECT_TRUE(r.recording.lines.empty());
  EXPECT_TRUE(r.recording.server->state.job_calls.empty());
}

// The answer written a piece at a time is the very line the tree would give.
TEST(McpCompressAnswer, PiecesMakeTheLineOfTheResultTree) {
  // The small report has a status and no files. The large one is long enough to pass the writer's
  // piece size many times and is full of text that is hard to escape.
  Report small;
  small.status = "cancelled";
  Report large;
  large.status = "partial";
  large.jobId = "j \"1\"";
  large.presets = {{"audio", "Podcast"}, {"video", "Tab\there"}};
  large.settings.filenameTemplate = "";
  large.settings.cpuThreads = 0;
  // These need care in JSON: a reverse solidus, multi-byte characters, a line end, an embedded
  // zero byte and bytes that are not valid UTF-8. The explicit length of 5 keeps the x after the
  // zero byte, where a C string would end.
  large.skipped = {"C:\\skipped \u00e9\u4e2d.txt", "line\nbreak", std::string("nul\0x", 5), "bad \xff\xc3 utf-8"};
  for (std::size_t i = 0; i < 3000; ++i) {
    FileResult file;
    // An escaped quote or reverse solidus followed by white space must not end the string
    // while the indented text loses its white space.
    file.input = "/clips/" + std::to_string(i) + " \"quoted\" \\ {brace} [x]: , \" \\ \"\n\xf0\x9f\x8e\xac.mov";
    file.mediaType = "video";
    file.preset = "Standard";
    // Each third file, starting with the first, fails and carries an error; the others get an
    // output and its size. Filled fields and fields left at their default both occur this way.
    file.status = i % 3 ? "saved" : "failed";
    if (i % 3) file.output = file.input + ".mp4";
    if (i % 3) file.outputSize = i * 1000;
    file.originalSize = 1ull << 40;
    if (!(i % 3)) file.error = "\x01\x1f\x7f bad";
    file.replacedOriginal = i % 2;
    large.files.push_back(file);
  }
  tally_report(large);
  for (const Report* report : {&small, &large}) {
    for (const char* id : {"7", "\"call\"", "null", "{\"a\":[1.5]}"}) {
      // The modern era adds a resultType and a meta member to the result, so the whole line is
      // compared in both.
      for (McpEra era : {McpEra::legacy, McpEra::modern}) {
        RecordingServer recording;
        std::size_t pieces = 0;
        std::string written;
        recording.server->write = [&](std::string_view bytes) {
          ++pieces;
          written += bytes;
        };
        const Json request_id = *parse_json(id, kJsonMaxDepth, WideIntegers::AsFloat).value;
        write_report_tool_result(*recording.server, request_id, era, *report);
        std::string tree_line;
        // Replaces the counting write, so the tree's line adds nothing to written or pieces.
        recording.server->write = [&](std::string_view bytes) { tree_line += bytes; };
        send_jsonrpc_result(*recording.server, request_id, era, make_tool_result(report_json(*report), false));
        EXPECT_EQ(written, tree_line);
        if (report == &large) {
          EXPECT_GT(pieces, 2u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vellamora
