/*
 * Pins what the console printer writes: the wording, the stream, the order and the split into
 * separate writes. RecordingConsole takes the place of the process's streams and collects the
 * writes in one transcript, and RecordedRun plays a fixed job through a printer, so a whole run is
 * checked by a single comparison. That run is compared on a terminal, on a terminal without escape
 * sequences and with no terminal, each time both unpaced and paced. PacedRuntime moves a manual
 * clock for the paced cases; it has to be declared before the printer that uses it, so that it is
 * destroyed after it. The text helpers are checked apart from this, with tables of input and
 * expected text.
 */
#include "output/console_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "testing/manual_clock.h"

// Rows name only the fields that matter; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vellamora {
namespace {

// Records every write with its stream, in order, and how often the terminal test was made.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(bool terminal) : terminal_(terminal) {}
  // Makes writes to standard output report failure. The text is still recorded, and standard error
  // keeps succeeding.
  bool stdout_fails = false;
  bool write_stdout(std::string_view text) override {
    // The tag opens every write, so err(a) + err(b) in an expected transcript is not the same as
    // err(a + b): splitting or joining writes breaks a test.
    transcript += "[out]" + std::string(text);
    return !stdout_fails;
  }
  bool write_stderr(std::string_view text) override {
    transcript += "[err]" + std::string(text);
    return true;
  }
  bool stderr_is_terminal() override {
    ++terminal_asked;
    return terminal_;
  }
  bool enable_terminal_escapes() override {
    // Counted whether or not the request is granted. The answer comes from `escapes`, so a test
    // that wants a refusal sets that field before it builds the printer.
    ++escapes_enabled;
    return escapes;
  }
  void restore_terminal() override { ++restored; }
  bool escapes = true;  // the terminal takes escape sequences
  std::string transcript;
  int terminal_asked = 0;
  int escapes_enabled = 0;
  int restored = 0;

 private:
  bool terminal_;
};

// A paced printer's runtime; the clock first, as it outlives the runtime's sleeping tasks.
struct PacedRuntime {
  testing::ManualClock clock;
  asio::io_context io;
  // Total of the milliseconds waited so far, from which a test works out how far it is to an
  // absolute time.
  int elapsed_ms = 0;

  // Carries the address of this object's clock and the executor of its io_context, so the runtime
  // must stay in place and outlive any printer built with it.
  PaceSettings pace() { return PaceSettings{io.get_executor(), &clock, kProgressInterval}; }
  // A millisecond at a time, so a held redraw is seen at its very deadline.
  void wait(int ms) {
    for (int i = 0; i < ms; ++i) {
      ++elapsed_ms;
      clock.advance(std::chrono::milliseconds(1));
      // A poll that runs out of work leaves the io_context stopped, and a stopped one runs no
      // handlers until it is restarted. Without this, a redraw that falls due in a later
      // millisecond would not be drawn. The clock moves first, so the poll sees what this
      // millisecond made due.
      io.restart();
      io.poll();
    }
  }
};

// The escape sequence clears the line but does not move the cursor; the carriage return in front
// brings it back to the first column.
const std::string kErase = "\r\x1b[2K";
// Builds the record of one write to standard error, in the form RecordingConsole gives it.
std::string err(const std::string& text) { return "[err]" + text; }
std::string out(const std::string& text) { return "[out]" + text; }

// A file as the job first lists it: no sizes, no output and 0 percent, so it has no label on the
// progress line until progress arrives.
FileResult waiting(std::string input, std::string media_type) {
  FileResult file;
  file.input = std::move(input);
  file.mediaType = std::move(media_type);
  file.preset = "Web";
  file.status = "waiting";
  return file;
}

// Sizes are cut, not rounded, to three digits, and trailing zeros go: 10239 / 1024 is 9.999 and
// gives "9.99 KB", while 2000000 bytes are 1.907 MB and give "1.9 MB". The unit changes at 1000
// rather than 1024, so 1024000 bytes, exactly 1000 KB, become "0.97 MB". TB is the last unit and
// may run past three digits.
TEST(FormatByteSize, Examples) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "0.97 KB"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {10239, "9.99 KB"},
      {10240, "10 KB"},
      {102399, "99.9 KB"},
      {102400, "100 KB"},
      {500000, "488 KB"},
      {1023999, "999 KB"},
      {1024000, "0.97 MB"},
      {1100000, "1.04 MB"},
      {2000000, "1.9 MB"},
      {1073741824, "1 GB"},
      {1099511627776000, "1000 TB"},
      {UINT64_MAX, "16777216 TB"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(format_byte_size(bytes), want) << bytes;
}

// One run as the job reports it: the app starts, the settings line, three files with
// progress, a paused queue, every kind of result and the summary.
struct RecordedRun {
  Report report;
  // The list as the Files event hands it over. Its entries stay "waiting" for the whole run; that
  // a file has finished reaches the printer through FileDone alone.
  std::vector<FileResult> files;
  FileResult saved, failed, not_saved;

  RecordedRun() {
    report.presets = {{"video", "Web"}, {"image", "Photos"}};
    report.settings.output.skipLargerOutputs = true;
    report.settings.output.useHardwareAcceleration = true;
    report.settings.output.reachTargetSizesWithoutAcceleration = true;  // not shown
    // The position here is the index the events use: 1 is clip.mov, and 9 is past the end.
    files = {waiting("C:\\clips\\a.mov", "video"), waiting("C:\\clips\\clip.mov", "video"),
             waiting("/photos/p.png", "image")};
    // The results start as copies of the listed files, so the names in the result lines match
    // those on the progress line.
    saved = files[0];
    saved.status = "saved";
    saved.originalSize = 2000000;
    saved.outputSize = 500000;
    saved.output = "C:\\out\\a.mp4";
    failed = files[1];
    failed.status = "failed";
    failed.reason = "noSaveLocation";
    failed.error = "no folder";
    not_saved = files[2];
    // 1010 bytes against 1000 give "+1%", the sign of an output that grew.
    not_saved.status = "notSaved";
    not_saved.originalSize = 1000;
    not_saved.outputSize = 1010;
  }

  // `between` runs before each event and before the summary.
  void play(ConsolePrinter& printer, const std::function<void()>& between = [] {}) {
    // The events point into this object, so it must stay alive and unchanged while they are
    // played. Three of them are there for their edge cases: progress of 0 percent, which gets no
    // label; a resume straight after a pause, when the line is already erased; and progress for
    // index 9 of three files, which must change no file.
    for (const JobEvent& event : std::vector<JobEvent>{
             job_event::Starting{false}, job_event::Starting{true}, job_event::RunSettings{&report},
             job_event::Files{"job-1", &files}, job_event::FileProgress{1, 40}, job_event::FileProgress{0, 0},
             job_event::FileDone{0, &saved}, job_event::QueuePaused{true}, job_event::QueuePaused{false},
             job_event::FileProgress{1, 100}, job_event::FileProgress{9, 50}, job_event::FileDone{1, &failed},
             job_event::FileDone{2, &not_saved}}) {
      between();
      printer.on_job_event(event);
    }
    // The settings line was printed from this report while its file list was still empty. The
    // results go in now, and the tally has to follow them, as the closing counts come from the
    // summary it fills: 1 saved, 1 not saved, 1 failed.
    report.files = {saved, failed, not_saved};
    report.skipped = {"C:\\clips\\notes.txt"};
    tally_report(report);
    between();
    printer.print_job_summary(report);
  }
  // The run with its events an interval apart, on a paced printer: every redraw due as it comes.
  std::string play_paced(RecordingConsole& console) {
    // Declared before the printer so that it is destroyed after it; the printer holds the
    // runtime's clock and executor.
    PacedRuntime runtime;
    ConsolePrinter printer(false, console, runtime.pace());
    // 100 ms is the redraw interval, as RedrawsArePaced shows, so no event finds an earlier redraw
    // still holding the line back and the transcript must equal that of the unpaced run.
    play(printer, [&] { runtime.wait(100); });
    // Time for a redraw left pending after the summary to show up as extra text.
    runtime.wait(300);
    return console.transcript;
  }
};

const std::string kStarting = err("Starting Vellamora\u2026\n");
const std::string kPreparing = err("Vellamora is preparing its compression tools. This may take a moment\u2026\n");
const std::string kSettings =
    err("Presets: Web (video), Photos (image). Skip larger outputs: on, preserve folder structure: off, "
        "replace original files: off, hardware acceleration: on.\n");
// 2000000 to 500000 bytes is a change of -75 percent.
const std::string kSavedLine = out("\u2713 a.mov  1.9 MB \u2192 488 KB (-75%)  C:\\out\\a.mp4\n");
const std::string kPaused = err("The queue is paused in Vellamora. Resume it in the app to continue.\n");
const std::string kResumed = err("The queue was resumed.\n");
const std::string kFailedLine = out("\u2717 clip.mov  Its preset asks where to save (use --output=<folder>)\n");
const std::string kNotSavedLine =
    out("\u2013 p.png  0.97 KB \u2192 0.98 KB (+1%)  Not saved: larger than the original\n");
const std::string kSkipped = err("Skipped (format not supported): C:\\clips\\notes.txt\n");
// Bytes saved count the saved file alone: 2000000 - 500000 = 1500000, which is 1.43 MB. The file
// that was not saved adds nothing.
const std::string kCounts = out("1 saved, 1 not saved, 1 failed. Saved 1.43 MB.\n");

TEST(ConsolePrinter, RecordedRunOnATerminal) {
  RecordingConsole console(true);
  ConsolePrinter printer(false, console);
  RecordedRun run;
  run.play(printer);
  // A redraw is one write, the erase together with the new text. Before a result line or a notice
  // the erase is a write of its own, because the text that follows may go to the other stream or
  // be a separate write.
  auto progress = [](const std::string& text) { return err(kErase + text); };
  EXPECT_EQ(console.transcript,
            kStarting + kPreparing + kSettings +                         //
                progress("0 of 3 done") +                                // Files
                progress("0 of 3 done \u00b7 clip.mov 40%") +            // 40 %
                progress("0 of 3 done \u00b7 clip.mov 40%") +            // 0 % has no label
                err(kErase) + kSavedLine +                               // the erase, then the result
                progress("1 of 3 done \u00b7 clip.mov 40%") +            //
                err(kErase) + kPaused + kResumed +                       // only one erase
                progress("1 of 3 done \u00b7 clip.mov 100%") +           //
                progress("1 of 3 done \u00b7 clip.mov 100%") +           // index out of range
                err(kErase) + kFailedLine + progress("2 of 3 done") +    //
                err(kErase) + kNotSavedLine + progress("3 of 3 done") +  //
                err(kErase) + kSkipped + kCounts);
  // Checked before the second console comes in: one question at construction serves the whole run.
  EXPECT_EQ(console.terminal_asked, 1);
  RecordingConsole paced(true);
  // A fresh run, since playing one fills in its report.
  EXPECT_EQ(RecordedRun().play_paced(paced), console.transcript);
}

// A console that refuses escape sequences: the old line is blanked with spaces, counted in
// characters, between two carriage returns.
TEST(ConsolePrinter, RecordedRunOnATerminalWithoutEscapes) {
  RecordingConsole console(true);
  // Has to be set before the printer is built, as its constructor is what asks for the escapes.
  console.escapes = false;
  ConsolePrinter printer(false, console);
  RecordedRun run;
  run.play(printer);
  auto blank = [](std::size_t characters) { return "\r" + std::string(characters, ' ') + "\r"; };
  // `before` is the length in characters of the line standing at that moment, or 0 when none
  // stands. "0 of 3 done" has 11, and " · clip.mov 40%" brings it to 26; at 100% it is 27. After a
  // result line or notice the old line is gone, so the next redraw blanks 0 characters and writes
  // just the two carriage returns.
  auto progress = [&](std::size_t before, const std::string& text) { return err(blank(before) + text); };
  EXPECT_EQ(console.transcript,
            kStarting + kPreparing + kSettings +                                     //
                progress(0, "0 of 3 done") +                                         //
                progress(11, "0 of 3 done \u00b7 clip.mov 40%") +                    //
                progress(26, "0 of 3 done \u00b7 clip.mov 40%") +                    //
                err(blank(26)) + kSavedLine +                                        //
                progress(0, "1 of 3 done \u00b7 clip.mov 40%") +                     //
                err(blank(26)) + kPaused + kResumed +                                //
                progress(0, "1 of 3 done \u00b7 clip.mov 100%") +                    //
                progress(27, "1 of 3 done \u00b7 clip.mov 100%") +                   //
                err(blank(27)) + kFailedLine + progress(0, "2 of 3 done") +          //
                err(blank(11)) + kNotSavedLine + progress(0, "3 of 3 done") +        //
                err(blank(11)) + kSkipped + kCounts);
  EXPECT_EQ(console.transcript.find('\x1b'), std::string::npos);
  RecordingConsole paced(true);
  paced.escapes = false;
  EXPECT_EQ(RecordedRun().play_paced(paced), console.transcript);
}

TEST(EraseLineText, WithAndWithoutEscapes) {
  // With escapes the length does not matter, as the sequence clears the whole line.
  EXPECT_EQ(erase_line_text(0, true), "\r\x1b[2K");
  EXPECT_EQ(erase_line_text(12, true), "\r\x1b[2K");
  EXPECT_EQ(erase_line_text(0, false), "\r\r");
  EXPECT_EQ(erase_line_text(3, false), "\r   \r");
}

// The name is 120 two-byte characters in UTF-8 and the line is cut to 100 characters, or 187
// bytes. Blanking by bytes would write 87 spaces too many and could run over into the next row of
// the terminal.
TEST(ConsolePrinter, CutLineWithoutEscapesIsBlankedByItsCharacters) {
  RecordingConsole console(true);
  console.escapes = false;
  ConsolePrinter printer(false, console);
  std::string long_name;
  for (int i = 0; i < 120; ++i) long_name += "\u00e9";
  std::vector<FileResult> files = {waiting("C:\\clips\\" + long_name, "video")};
  // Progress carried by the Files event itself counts: the file has its label on the very first
  // draw.
  files[0].percent = 5;
  printer.on_job_event(job_event::Files{"", &files});
  // Leaves just the erase to compare.
  console.transcript.clear();
  printer.erase_progress_line();
  EXPECT_EQ(console.transcript, err("\r" + std::string(100, ' ') + "\r"));
}

TEST(ConsolePrinter, TurnsEscapesOnOnlyForATerminalUntilItIsGone) {
  struct Case {
    bool terminal;
    bool quiet;
    // How often the escapes are turned on, and so also how often the terminal is put back.
    int enabled;
  } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
  for (const Case& c : cases) {
    RecordingConsole console(c.terminal);
    {
      // The inner scope ends the printer while the console lives on, so the restore made by its
      // destructor can be counted.
      ConsolePrinter printer(c.quiet, console);
      RecordedRun run;
      run.play(printer);
      EXPECT_EQ(console.escapes_enabled, c.enabled);
      // Not even the summary gives the terminal back; that waits for the destructor.
      EXPECT_EQ(console.restored, 0);
    }
    EXPECT_EQ(console.escapes_enabled, c.enabled);
    // A printer that turned nothing on must restore nothing, or it would change a terminal it had
    // left alone.
    EXPECT_EQ(console.restored, c.enabled);
  }
}

TEST(ConsolePrinter, RecordedRunWithoutATerminal) {
  RecordingConsole console(false);
  ConsolePrinter printer(false, console);
  RecordedRun run;
  run.play(printer);
  // The same result lines and notices as on a terminal, with no progress text and no erase between
  // them.
  EXPECT_EQ(console.transcript, kStarting + kPreparing + kSettings + kSavedLine + kPaused + kResumed + kFailedLine +
                                    kNotSavedLine + kSkipped + kCounts);
  EXPECT_EQ(console.transcript.find('\x1b'), std::string::npos);
  EXPECT_EQ(console.transcript.find('\r'), std::string::npos);
  RecordingConsole paced(false);
  EXPECT_EQ(RecordedRun().play_paced(paced), console.transcript);
}

// Events closer than an interval: a redraw waits for its interval, and one held back is drawn
// when it is up, with the files as they are then; result lines and notices never wait, a
// notice keeps the line away until the next event, and the summary drops a held redraw.
TEST(ConsolePrinter, RedrawsArePaced) {
  RecordingConsole console(true);
  PacedRuntime runtime;
  RecordedRun run;
  ConsolePrinter printer(false, console, runtime.pace());
  // `ms` is counted from the start of the test, not from the event before, and the calls must come
  // in rising order: a time already past waits for nothing.
  auto at = [&](int ms, const JobEvent& event) {
    runtime.wait(ms - runtime.elapsed_ms);
    printer.on_job_event(event);
  };
  auto progress = [](const std::string& text) { return err(kErase + text); };
  // Nothing was drawn before, so the first redraw does not wait; it starts the interval that holds
  // back the next two events.
  at(0, job_event::Files{"job-1", &run.files});
  at(10, job_event::FileProgress{1, 40});
  at(50, job_event::FileProgress{1, 45});
  // Brings the time to 99 ms, one short of the interval's end, so the line drawn at 0 must still
  // be the latest text.
  runtime.wait(49);
  EXPECT_EQ(console.transcript, progress("0 of 3 done"));
  runtime.wait(1);
  // Two events were held but one redraw comes, with the 45% of the later one; the 40% is never
  // shown.
  EXPECT_EQ(console.transcript, progress("0 of 3 done") + progress("0 of 3 done \u00b7 clip.mov 45%"));
  at(120, job_event::FileDone{0, &run.saved});
  // Falls while the redraw asked for at 120 is still held. The notice drops it, so no line appears
  // until the event at 260, which is drawn at once because the last draw was at 100.
  at(150, job_event::QueuePaused{true});
  at(260, job_event::FileProgress{1, 100});
  at(270, job_event::FileDone{1, &run.failed});
  // The line was already erased at 270 and its redraw is still held, so this result line is
  // written without an erase.
  at(280, job_event::FileDone{2, &run.not_saved});
  // Index 9 changes no file but still asks for a redraw. That one is held back and is still
  // pending when the summary comes at 420.
  at(400, job_event::FileProgress{9, 50});
  runtime.wait(20);
  run.report.files = {run.saved, run.failed, run.not_saved};
  run.report.skipped = {"C:\\clips\\notes.txt"};
  tally_report(run.report);
  printer.print_job_summary(run.report);
  // Long enough for the dropped redraw to have appeared after the summary, had it survived.
  runtime.wait(300);
  EXPECT_EQ(console.transcript, progress("0 of 3 done") + progress("0 of 3 done \u00b7 clip.mov 45%") +  //
                                    err(kErase) + kSavedLine +                                         // 120
                                    kPaused +                                                           // 150
                                    progress("1 of 3 done \u00b7 clip.mov 100%") +                    // 260
                                    err(kErase) + kFailedLine + kNotSavedLine +                         // 270, 280
                                    progress("3 of 3 done") +                                           // 370
                                    err(kErase) + kSkipped + kCounts);                                  // 420
}

// Ctrl+C drops a held redraw and leaves the line; an error erases it as well. Either way the
// next event is drawn as usual.
TEST(ConsolePrinter, AHeldRedrawIsDropped) {
  // Each row pairs the call with what it writes itself; dropping the redraw writes nothing.
  const std::pair<void (ConsolePrinter::*)(), const char*> cases[] = {
      {&ConsolePrinter::drop_pending_redraw, ""},
      {&ConsolePrinter::erase_progress_line, "\r\x1b[2K"},
  };
  for (const auto& [drop, erased] : cases) {
    RecordingConsole console(true);
    PacedRuntime runtime;
    RecordedRun run;
    ConsolePrinter printer(false, console, runtime.pace());
    printer.on_job_event(job_event::Files{"job-1", &run.files});
    runtime.wait(10);
    // Comes 10 ms after the first draw, so it is held; this is the redraw the call has to drop.
    printer.on_job_event(job_event::FileProgress{1, 40});
    runtime.wait(10);
    (printer.*drop)();
    runtime.wait(300);
    const std::string before = err(kErase + "0 of 3 done") + (*erased ? err(erased) : "");
    EXPECT_EQ(console.transcript, before);
    // The interval has long passed, so this is drawn at once, which shows that dropping one redraw
    // does not stop later ones.
    printer.on_job_event(job_event::FileProgress{1, 50});
    EXPECT_EQ(console.transcript, before + err(kErase + "0 of 3 done \u00b7 clip.mov 50%"));
  }
}

TEST(ConsolePrinter, NothingIsDrawnOnceItIsGone) {
  RecordingConsole console(true);
  PacedRuntime runtime;
  RecordedRun run;
  {
    ConsolePrinter printer(false, console, runtime.pace());
    printer.on_job_event(job_event::Files{"job-1", &run.files});
    runtime.wait(10);
    printer.on_job_event(job_event::FileProgress{1, 40});
    runtime.wait(10);
    // Proves that a redraw really is pending; otherwise the test would pass without checking
    // anything.
    EXPECT_EQ(runtime.clock.sleeping(), 1u);
  }
  runtime.wait(300);
  // The destructor drops the pending redraw but does not erase the line: the first draw is still
  // the last text written.
  EXPECT_EQ(console.transcript, err(kErase + "0 of 3 done"));
  EXPECT_EQ(console.restored, 1);
}

TEST(ConsolePrinter, QuietWritesNothingAndNeverAsksForATerminal) {
  RecordingConsole console(true);
  ConsolePrinter printer(true, console);
  RecordedRun run;
  run.play(printer);
  // A dry run's summary takes another path through the printer, with a settings line and one line
  // per planned file, so it is tried as well.
  Report dry = run.report;
  dry.status = "dryRun";
  printer.print_job_summary(dry);
  printer.erase_progress_line();
  EXPECT_EQ(console.transcript, "");
  EXPECT_EQ(console.terminal_asked, 0);
}

TEST(ConsolePrinter, SaysWhenResultsCouldNotBeWritten) {
  // play() has already printed the summary once; the second call here is made for its result,
  // which covers all the writes of the run.
  for (bool terminal : {false, true}) {
    RecordingConsole console(terminal);
    ConsolePrinter printer(false, console);
    RecordedRun run;
    run.play(printer);
    EXPECT_TRUE(printer.print_job_summary(run.report));
  }
  // A file line lost on the way counts, even when the summary itself gets through.
  RecordingConsole console(false);
  ConsolePrinter printer(false, console);
  RecordedRun run;
  // Set after construction and before the run, so the file lines and the first summary are the
  // writes that fail.
  console.stdout_fails = true;
  run.play(printer);
  EXPECT_FALSE(printer.print_job_summary(run.report));
  console.stdout_fails = false;
  // The loss is remembered: this summary is written without trouble, yet the answer stays false
  // because earlier results are missing from the output.
  EXPECT_FALSE(printer.print_job_summary(run.report));
}

TEST(ConsolePrinter, ErasesADrawnLineOnce) {
  RecordingConsole console(true);
  ConsolePrinter printer(false, console);
  std::vector<FileResult> files = {waiting("a.mov", "video")};
  printer.on_job_event(job_event::Files{"", &files});
  console.transcript.clear();
  printer.erase_progress_line();
  printer.erase_progress_line();
  // The second call finds no line standing and writes nothing, so a caller need not know whether
  // one is drawn.
  EXPECT_EQ(console.transcript, err(kErase));
}

// The limit counts characters, not bytes, so a two-byte character is never split and the line
// stays valid UTF-8.
TEST(ConsolePrinter, ProgressTextIsCutAfterOneHundredCharacters) {
  RecordingConsole console(true);
  ConsolePrinter printer(false, console);
  std::string long_name;
  for (int i = 0; i < 120; ++i) long_name += "\u00e9";
  std::vector<FileResult> files = {waiting("C:\\clips\\" + long_name, "video")};
  files[0].percent = 5;
  printer.on_job_event(job_event::Files{"", &files});
  // "0 of 1 done · " is 14 characters; 86 of the name's follow.
  std::string want = "0 of 1 done \u00b7 ";
  for (int i = 0; i < 86; ++i) want += "\u00e9";
  EXPECT_EQ(console.transcript, err(kErase + want));
}

// A label needs both a waiting status and progress above 0. The first file fails on its 0 percent
// and the third on its status; 100 percent still counts while the file waits for its result.
TEST(ConsolePrinter, ActiveLabels) {
  std::vector<FileResult> files = {waiting("C:\\a.mov", "video"), waiting("C:\\b.mov", "video"),
                                   waiting("C:\\c.mov", "video"), waiting("C:\\d.mov", "video")};
  files[0].percent = 0;
  files[1].percent = 100;
  files[2].percent = 30;
  files[2].status = "saved";
  files[3].percent = 1;
  EXPECT_EQ(active_file_labels(files), (std::vector<std::string>{"b.mov 100%", "d.mov 1%"}));
}

// Without both sizes, or with an original of 0 bytes, for which there is no percentage, the size
// part is left empty while the two spaces on either side of it stay, hence four spaces in a row.
// Percentages round halves to the even number: 200 to 201 is +0.5 and gives "+0%", 200 to 203 is
// +1.5 and gives "+2%". The sign tells the direction even at 0, and equal sizes give a bare "0%".
TEST(ResultLine, ByStatus) {
  auto make = [](const char* status) {
    FileResult file = waiting("C:\\clips\\a.mov", "video");
    file.status = status;
    return file;
  };
  auto with_sizes = [&](const char* status, std::uint64_t original, std::uint64_t output) {
    FileResult file = make(status);
    file.originalSize = original;
    file.outputSize = output;
    return file;
  };
  FileResult saved_plain = make("saved");
  saved_plain.output = "C:\\out\\a.mp4";
  FileResult saved_replaced = with_sizes("saved", 1000, 1000);
  saved_replaced.output = "C:\\clips\\a.mov";
  saved_replaced.replacedOriginal = true;
  // An original of 0 bytes would make the percentage divide by zero.
  FileResult empty_original = with_sizes("saved", 0, 10);
  FileResult save_failed = make("failed");
  save_failed.reason = "saveFailed";
  // A reason with a sentence of its own wins over the error text, so "disk full" does not appear
  // in the line.
  save_failed.error = "disk full";
  FileResult access = make("failed");
  access.reason = "accessDenied";
  FileResult no_location = make("failed");
  no_location.reason = "noSaveLocation";
  no_location.error = "ignored";
  FileResult other = make("failed");
  // A reason without a sentence of its own falls back to the general one, followed by the error
  // when there is one.
  other.reason = "encoder";
  other.error = "boom";
  FileResult bare_failure = make("failed");

  const std::pair<FileResult, const char*> cases[] = {
      {saved_plain, "\u2713 a.mov    C:\\out\\a.mp4"},
      {saved_replaced, "\u2713 a.mov  0.97 KB \u2192 0.97 KB (0%)  C:\\clips\\a.mov (original moved to the Trash)"},
      {with_sizes("saved", 2000000, 500000), "\u2713 a.mov  1.9 MB \u2192 488 KB (-75%)  "},
      {empty_original, "\u2713 a.mov    "},
      {with_sizes("notSaved", 1000, 997),
       "\u2013 a.mov  0.97 KB \u2192 997 B (-0%)  Not saved: larger than the original"},
      {with_sizes("notSaved", 1000, 1003),
       "\u2013 a.mov  0.97 KB \u2192 0.97 KB (+0%)  Not saved: larger than the original"},
      {with_sizes("notSaved", 200, 201), "\u2013 a.mov  200 B \u2192 201 B (+0%)  Not saved: larger than the original"},
      {with_sizes("notSaved", 200, 203), "\u2013 a.mov  200 B \u2192 203 B (+2%)  Not saved: larger than the original"},
      {with_sizes("saved", 200, 199), "\u2713 a.mov  200 B \u2192 199 B (-0%)  "},
      {with_sizes("saved", 200, 197), "\u2713 a.mov  200 B \u2192 197 B (-2%)  "},
      {with_sizes("notSaved", 1, 5000000000),
       "\u2013 a.mov  1 B \u2192 4.65 GB (+499999999900%)  Not saved: larger than the original"},
      {make("notSaved"), "\u2013 a.mov    Not saved: larger than the original"},
      {save_failed, "\u2717 a.mov  The compressed media could not be saved"},
      {access, "\u2717 a.mov  The system did not allow opening it (check the privacy settings)"},
      {no_location, "\u2717 a.mov  Its preset asks where to save (use --output=<folder>)"},
      {other, "\u2717 a.mov  Could not compress: boom"},
      {bare_failure, "\u2717 a.mov  Could not compress"},
      {make("cancelled"), "\u2717 a.mov  Cancelled"},
      {make("Weird"), "\u2717 a.mov  Cancelled"},
  };
  for (const auto& [file, want] : cases) EXPECT_EQ(file_result_line(file), want);
}

// A trailing separator is skipped before the last component is taken. A root, a bare drive or a
// path ending in ".." has no file name to show, so the whole text comes back.
TEST(ResultLine, DisplayName) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\clips\\a.mov", "a.mov"},
      {"/tmp/x/b.mov", "b.mov"},
      {"a/b\\c.mov", "c.mov"},
      {"C:\\clips\\a.mov\\", "a.mov"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"/", "/"},
      {"C:\\clips\\..", "C:\\clips\\.."},
      {"clip.mov", "clip.mov"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(display_name(input), want) << input;
}

// A dry run prints its settings line as part of the summary and names each input by its full path,
// not the short name of the result lines. The target is the output file when known, else the
// output folder; with neither, the line ends after the arrow.
TEST(JobSummary, DryRun) {
  RecordingConsole console(true);
  ConsolePrinter printer(false, console);
  Report report;
  report.status = "dryRun";
  report.presets = {{"audio", "Voice"}};
  FileResult to_file = waiting("C:\\a.wav", "audio");
  to_file.status = "planned";
  to_file.preset = "Voice";
  to_file.output = "C:\\out\\a.m4a";
  FileResult to_folder = to_file;
  to_folder.input = "C:\\b.wav";
  // The copy still has the output file, which would be shown in place of the folder.
  to_folder.output.reset();
  to_folder.outputFolder = "C:\\out";
  FileResult nowhere = to_folder;
  nowhere.input = "C:\\c.wav";
  nowhere.outputFolder.reset();
  report.files = {to_file, to_folder, nowhere};
  report.skipped = {"C:\\readme.txt"};
  printer.print_job_summary(report);
  EXPECT_EQ(console.transcript, err("Presets: Voice (audio). Skip larger outputs: off, preserve folder structure: off, "
                                    "replace original files: off, hardware acceleration: off.\n") +
                                    out("C:\\a.wav (audio, Voice) \u2192 C:\\out\\a.m4a\n") +
                                    out("C:\\b.wav (audio, Voice) \u2192 C:\\out"
                                        "\n") +
                                    out("C:\\c.wav (audio, Voice) \u2192 \n") +
                                    err("Skipped (format not supported): C:\\readme.txt\n") +
                                    out("3 files would be compressed. Nothing was compressed.\n"));

  const std::pair<std::size_t, const char*> counts[] = {
      {0, "0 files would be compressed. Nothing was compressed.\n"},
      {1, "1 file would be compressed. Nothing was compressed.\n"},
  };
  for (const auto& [n, want] : counts) {
    RecordingConsole quiet_console(false);
    ConsolePrinter dry(false, quiet_console);
    Report r;
    r.status = "dryRun";
    r.files.assign(n, to_file);
    dry.print_job_summary(r);
    // Compares just the end, as the settings line and one line per file come before the count.
    EXPECT_TRUE(quiet_console.transcript.ends_with(out(want))) << quiet_console.transcript;
  }
}

// The saved count is shown even at 0, the others only when above 0. The amount saved appears only
// when positive, so outputs that grew by 500 bytes in total give no negative saving.
TEST(JobSummary, CountLine) {
  const std::pair<Summary, const char*> cases[] = {
      {{}, "0 saved.\n"},
      {{.saved = 3, .failed = 1, .bytesSaved = 2000000}, "3 saved, 1 failed. Saved 1.9 MB.\n"},
      {{.saved = 1, .notSaved = 2, .cancelled = 4, .bytesSaved = 0}, "1 saved, 2 not saved, 4 cancelled.\n"},
      {{.saved = 1, .bytesSaved = -500}, "1 saved.\n"},
      {{.notSaved = 1, .failed = 2, .cancelled = 3, .bytesSaved = 999},
       "0 saved, 1 not saved, 2 failed, 3 cancelled. Saved 999 B.\n"},
  };
  for (const auto& [summary, want] : cases) {
    RecordingConsole console(false);
    ConsolePrinter printer(false, console);
    Report report;
    // Any status but "dryRun" leads to the count line. The summary is set by hand with no files
    // behind it, which shows that the printer uses the counts as given and does not recount.
    report.status = "partial";
    report.summary = summary;
    printer.print_job_summary(report);
    EXPECT_EQ(console.transcript, out(want));
  }
}

}  // namespace
}  // namespace vellamora
