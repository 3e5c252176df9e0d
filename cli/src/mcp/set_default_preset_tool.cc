/*
 * Sets the default preset for a tool call: its arguments are read first, and an error there ends
 * the call before run_presets_default starts.
 */
#include "mcp/preset_arguments.h"
#include "mcp/tools.h"
#include "presets/presets.h"

namespace vellamora {

// The call is taken by value, so the coroutine's own frame keeps it for as long as it waits.
asio::awaitable<Result<Json>> run_set_default_preset_tool(ToolCall call) {
  Result<SetDefaultPresetArguments> read = set_default_preset_arguments(call.arguments);
  if (!read) co_return std::move(read).error();
  co_return co_await run_presets_default(std::move(read->idOrName), std::move(read->mediaType), call.server->clock, call.access.get());
}

}  // namespace vellamora
