/*
 * Drives pass_on_ctrl_c by hand with a manual clock, a polled io_context and a console that
 * records its output. One test follows a single press from the watcher's signal to the job's, then
 * the closing of both.
 */
#include "main/compress_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "base/pacer.h"
#include "base/spawn.h"
#include "testing/manual_clock.h"

namespace vellamora {
namespace {

// A terminal that keeps what is written to it and leaves the real one alone.
class TerminalConsole : public Console {
 public:
  bool write_stdout(std::string_view text) override {
    out += text;
    return true;
  }
  bool write_stderr(std::string_view text) override {
    err += text;
    return true;
  }
  bool stderr_is_terminal() override { return true; }
  bool enable_terminal_escapes() override { return true; }
  void restore_terminal() override {}
  std::string out;
  std::string err;
};

TEST(PassOnCtrlC, DropsTheHeldRedrawAndCancelsTheJobThenClosesWithTheWatcher) {
  // The second round destroys the printer before the press: the weak pointer no longer locks, and
  // the cancel must reach the job all the same.
  for (bool printer_gone : {false, true}) {
    testing::ManualClock clock;
    asio::io_context io;
    TerminalConsole console;
    auto printer = std::make_shared<ConsolePrinter>(false, console,
                                                    PaceSettings{io.get_executor(), &clock, kProgressInterval});
    std::vector<FileResult> files(1);
    files[0].input = "a.mov";
    files[0].status = "waiting";
    printer->on_job_event(job_event::Files{"j", &files});
    clock.advance(std::chrono::milliseconds(10));
    // Comes 10 ms after the first draw, too soon for another, so the redraw waits on the pacer.
    printer->on_job_event(job_event::FileProgress{0, 40});  // held
    auto [pressed_sender, pressed] = make_cancel_signal();
    auto [job_sender, job] = make_cancel_signal();
    spawn_detached(io.get_executor(), pass_on_ctrl_c(std::move(pressed), std::move(job_sender), printer),
                   [](const TaskFailure& failure) { ADD_FAILURE() << failure.what; });
    io.poll();
    if (printer_gone) printer.reset();
    EXPECT_FALSE(job.has_changed());
    pressed_sender.send(true);
    // A context that ran out of work is stopped, and poll does nothing until restart.
    io.restart();
    io.poll();
    EXPECT_TRUE(job.has_changed());
    EXPECT_TRUE(job.value());
    clock.advance(std::chrono::milliseconds(300));
    io.restart();
    io.poll();
    // Only the first draw is there: the held 40 percent never appears, even 300 ms later.
    EXPECT_EQ(console.err, "\r\x1b[2K0 of 1 done") << printer_gone;
    EXPECT_FALSE(job.closed());
    { CancelSender gone = std::move(pressed_sender); }
    // The watcher's sender is destroyed above, which ends the forwarding loop and with it the
    // job's sender.
    io.restart();
    io.poll();
    EXPECT_TRUE(job.closed());
  }
}

}  // namespace
}  // namespace vellamora
