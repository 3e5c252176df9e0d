/*
 * Runs one compress job and turns its outcome into an exit code. Two cancel signals are chained:
 * the watcher sets the first, pass_on_ctrl_c forwards it to the second, and the job listens to the
 * second. A printer exists only when the result is not wanted as JSON, so code after the job
 * checks for it or for the json flag.
 */
#include "main/compress_command.h"

#include <memory>
#include <string>
#include <utility>

#include <asio/this_coro.hpp>

#include "base/cancel_signal.h"
#include "base/clock.h"
#include "base/pacer.h"
#include "base/spawn.h"
#include "job/job.h"
#include "main/ctrl_c.h"
#include "output/console_printer.h"
#include "output/report.h"
#include "output/results.h"
#include "platform/console.h"

namespace vellamora {

// The printer is held weakly because this detached task may outlast the run and must not keep the
// printer alive.
asio::awaitable<void> pass_on_ctrl_c(CancelReceiver pressed, CancelSender job, std::weak_ptr<ConsolePrinter> printer) {
  while (co_await pressed.changed() == CancelReceiver::Change::Changed) {
    if (!pressed.value()) continue;
    if (std::shared_ptr<ConsolePrinter> held = printer.lock()) held->drop_pending_redraw();
    job.send(true);
  }
}

asio::awaitable<int> run_compress_command(JobOptions options) {
  auto executor = co_await asio::this_coro::executor;
  // Copied now, because options is moved into the job before the flag is last needed.
  const bool json = options.json;
  std::shared_ptr<ConsolePrinter> printer;
  if (!json) {
    printer = std::make_shared<ConsolePrinter>(options.quiet, process_console(),
                                               PaceSettings{executor, &steady_clock(), kProgressInterval});
  }
  auto [pressed_sender, pressed] = make_cancel_signal();
  auto [sender, receiver] = make_cancel_signal();
  // A watcher that fails leaves the run without Ctrl+C handling, as a failed listener does.
  spawn_detached(executor, watch_ctrl_c(std::move(pressed_sender)), [](const TaskFailure&) {});
  spawn_detached(executor, pass_on_ctrl_c(std::move(pressed), std::move(sender), printer), [](const TaskFailure&) {});

  Result<Report> outcome = co_await run_compress_job(std::move(options), printer.get(), std::move(receiver));
  if (!outcome) {
    // Without this the error text would land on the progress line.
    if (printer) printer->erase_progress_line();
    co_return report_cli_error(outcome.error(), json);
  }
  const Report& report = outcome.value();
  const bool written = json ? write_report_result(report) : printer->print_job_summary(report);
  int code = 0;
  // Tested first, so an interrupted run with cancelled files returns 130 and not 1.
  if (report.interrupted) {
    code = 130;
  } else if (report.summary.failed > 0 || report.summary.cancelled > 0) {
    code = 1;
  }
  if (!written) {
    // Nobody has the results: a run whose outcome is lost did not succeed.
    platform::write_stderr(std::string("vellamora: The ") + (json ? "report" : "results") +
                           " could not be written: " + platform::last_write_error() + "\n");
    // Keeps a 130 or 1 that is already set.
    if (code == 0) code = 1;
  }
  co_return code;
}

}  // namespace vellamora
