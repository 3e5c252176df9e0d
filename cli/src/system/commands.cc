/*
 * Runs the commands that put one question to the app. Each command picks a request from the
 * builders and a printer for the reply, then passes both to run_request, which does the exchange,
 * chooses JSON or text, and yields the exit code. Printers are called just for a successful reply
 * in text mode, so they need not handle errors.
 */
#include "system/commands.h"

#include <functional>
#include <utility>

#include "base/json.h"
#include "output/results.h"
#include "platform/console.h"
#include "system/requests.h"
#include "system/texts.h"

namespace vellamora {
namespace {

using TextPrinter = std::function<void(const Json&)>;

// For replies whose content is not shown. The line is moved into the closure, which therefore owns
// it while the request is awaited.
TextPrinter fixed_line(std::string line) {
  return [line = std::move(line)](const Json&) { platform::write_stdout(line + "\n"); };
}

// The shared frame: one request over a connection that is closed before anything prints.
asio::awaitable<int> run_request(Json request, bool json, TextPrinter print_text) {
  Result<Json> reply = co_await request_app_once(std::move(request));
  // A failure is reported in the form the user chose and its return value becomes the exit code;
  // the printer is not called.
  if (!reply) co_return report_cli_error(reply.error(), json);
  if (json) {
    write_json_result(*reply);
  } else {
    print_text(*reply);
  }
  co_return 0;
}

}  // namespace

asio::awaitable<int> run_capabilities_command(bool json) {
  co_return co_await run_request(capabilities_request(), json, print_capabilities_text);
}

asio::awaitable<int> run_inspect_command(std::vector<std::string> inputs, bool json) {
  // Checked before the inputs are moved away below. A failure returns here, so no connection is
  // opened for an input that does not exist.
  Status checked = check_inspect_inputs(inputs);
  if (!checked) co_return report_cli_error(checked.error(), json);
  Json request = inspect_request(absolute_input_texts(std::move(inputs)));
  co_return co_await run_request(std::move(request), json, print_inspect_text);
}

asio::awaitable<int> run_cache_command(bool json) {
  co_return co_await run_request(clear_cache_request(), json, fixed_line("Cleared temporary cache."));
}

asio::awaitable<int> run_logs_command(bool path_only, std::optional<std::uint64_t> tail, bool json) {
  // The path alone needs no log lines.
  Json request = logs_request(path_only ? std::optional<std::uint64_t>(0) : tail);
  co_return co_await run_request(std::move(request), json,
                                 [path_only](const Json& reply) { print_logs_text(reply, path_only); });
}

asio::awaitable<int> run_history_command(HistoryCommand command) {
  // The variant has two alternatives, so anything that is not a list is a clear.
  if (const auto* list = std::get_if<HistoryList>(&command)) {
    co_return co_await run_request(history_request(list->limit), list->json, print_history_text);
  }
  const auto& clear = std::get<HistoryClear>(command);
  co_return co_await run_request(clear_history_request(), clear.json, fixed_line("Cleared compression history."));
}

asio::awaitable<int> run_queue_command(QueueCommand command) {
  if (!command.action) co_return co_await run_request(queue_request(), command.json, print_queue_text);
  // Built before the request and shown just if the app accepts the action; "pause" gives "Queue
  // action 'pause' applied."
  std::string line = "Queue action '" + *command.action + "' applied.";
  co_return co_await run_request(queue_action_request(*command.action), command.json, fixed_line(std::move(line)));
}

}  // namespace vellamora
