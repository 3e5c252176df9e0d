#include "main/dispatch.h"

#include <type_traits>
#include <utility>

#include <csignal>
#include <exception>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/signal_set.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "args/args.h"
#include "base/cancel_signal.h"
#include "main/ctrl_c.h"
#include "base/error.h"
#include "main/help.h"
#include "job/job.h"
#include "output/console_printer.h"
#include "base/overloaded.h"
#include "platform/console.h"
#include "output/report.h"

namespace vellamora {
namespace {

// A command whose subsystem this build does not carry yet fails cleanly.
int not_available(bool json) {
  return report_cli_error(
      new_cli_error(4, "appUnavailable", "This command is not available in this build of vellamora yet."),
      json);
}

template <class V>
bool json_flag_of(const V& variant) {
  return std::visit(
      [](const auto& sub) {
        if constexpr (requires { sub.json; }) {
          return static_cast<bool>(sub.json);
        } else {
          return false;
        }
      },
      variant);
}

}  // namespace

asio::awaitable<void> watch_ctrl_c(CancelSender sender) {
  auto executor = co_await asio::this_coro::executor;
  // co_spawn runs a task inline up to its first wait: Ctrl+C keeps its default effect until
  // the run itself first waits (it may block reading a contract from standard input).
  co_await asio::post(executor, asio::use_awaitable);
  std::error_code failed;
  asio::signal_set interrupts(executor);
  interrupts.add(SIGINT, failed);
  if (failed) co_return;
  co_await interrupts.async_wait(asio::redirect_error(asio::use_awaitable, failed));
  if (failed) co_return;
  sender.send(true);
  co_await interrupts.async_wait(asio::redirect_error(asio::use_awaitable, failed));
  if (failed) co_return;
  platform::exit_now(130);
}

asio::awaitable<int> run_compress_command(JobOptions options) {
  auto [sender, receiver] = make_cancel_signal();
  auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, watch_ctrl_c(std::move(sender)), asio::detached);

  std::optional<ConsolePrinter> printer;
  if (!options.json) printer.emplace(options.quiet);
  Result<Report> outcome =
      co_await run_compress_job(options, printer ? &*printer : nullptr, std::move(receiver));
  if (!outcome) {
    if (printer) printer->erase_progress_line();
    co_return report_cli_error(outcome.error(), options.json);
  }
  const Report& report = outcome.value();
  if (options.json) {
    std::string text;  // a report that cannot be formatted is written as a lone newline
    try {
      text = json_pretty(report_json(report));
    } catch (const std::exception&) {
    }
    platform::write_stdout(text + "\n");
  } else {
    printer->print_job_summary(report);
  }
  if (report.interrupted) co_return 130;
  if (report.summary.failed > 0 || report.summary.cancelled > 0) co_return 1;
  co_return 0;
}

asio::awaitable<int> run_cli(std::vector<std::string> words) {
  Result<Command> parsed = parse_args(words);
  if (!parsed) {
    platform::write_stderr("vellamora: " + parsed.error().message + "\n");
    co_return parsed.error().exit_code;
  }
  Command command = std::move(parsed).value();
  if (auto* compress = std::get_if<cmd::Compress>(&command)) {
    co_return co_await run_compress_command(std::move(compress->options));
  }
  int code = std::visit(
      Overloaded{
          [](cmd::Help&) { return run_help_command(); },
          [](cmd::Version&) { return run_version_command(); },
          [](cmd::Compress&) { return 0; },  // run above
          [](cmd::Presets& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::Contract& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::Watch& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::History& c) { return not_available(json_flag_of(c.command)); },
          [](cmd::Queue& c) { return not_available(c.command.json); },
          [](cmd::Mcp&) { return not_available(false); },
          [](auto& c) { return not_available(c.json); },
      },
      command);
  co_return code;
}

}  // namespace vellamora
