/*
 * Turns the words of the command line into one parsed command and awaits the one handler that fits
 * it. The handler's return value passes through unchanged as the exit code, and a parse failure
 * ends the run before any handler starts.
 */
#include "main/dispatch.h"

#include <utility>

#include "args/args.h"
#include "contract/contract.h"
#include "main/compress_command.h"
#include "main/help.h"
#include "main/mcp_command.h"
#include "platform/console.h"
#include "presets/presets.h"
#include "system/about.h"
#include "system/commands.h"
#include "watched_folders/watch_command.h"

namespace vellamora {

asio::awaitable<int> run_cli(std::vector<std::string> words) {
  Result<Command> parsed = parse_args(words);
  // The error brings its own exit code, so usage mistakes are told apart by the parser, not here.
  if (!parsed) {
    platform::write_stderr("vellamora: " + parsed.error().message + "\n");
    co_return parsed.error().exit_code;
  }
  // The variant lives in this coroutine's frame until the handler ends, so an arm may move the
  // options out of it: no later arm runs.
  Command command = std::move(parsed).value();
  // Each arm in the order of the Command variants; each prints its own result or error.
  if (auto* c = std::get_if<cmd::Compress>(&command)) co_return co_await run_compress_command(std::move(c->options));
  if (std::holds_alternative<cmd::Help>(command)) co_return run_help_command();
  if (std::holds_alternative<cmd::Version>(command)) co_return run_version_command();
  if (auto* c = std::get_if<cmd::Presets>(&command)) co_return co_await run_presets_command(std::move(c->command));
  if (auto* c = std::get_if<cmd::Contract>(&command)) co_return co_await run_contract_command(std::move(c->command));
  if (auto* c = std::get_if<cmd::Watch>(&command)) co_return co_await run_watch_command(std::move(c->command));
  if (auto* c = std::get_if<cmd::Capabilities>(&command)) co_return co_await run_capabilities_command(c->json);
  if (auto* c = std::get_if<cmd::Inspect>(&command)) co_return co_await run_inspect_command(std::move(c->inputs), c->json);
  if (auto* c = std::get_if<cmd::Cache>(&command)) co_return co_await run_cache_command(c->json);
  if (auto* c = std::get_if<cmd::History>(&command)) co_return co_await run_history_command(std::move(c->command));
  if (auto* c = std::get_if<cmd::Queue>(&command)) co_return co_await run_queue_command(std::move(c->command));
  if (auto* c = std::get_if<cmd::Logs>(&command)) co_return co_await run_logs_command(c->pathOnly, c->tail, c->json);
  if (auto* c = std::get_if<cmd::About>(&command)) co_return run_about_command(c->json);
  // Reached by the one variant without an arm above. A new variant needs its own arm before this
  // line, or it would start the MCP server.
  co_return co_await run_mcp_command();
}

}  // namespace vellamora
