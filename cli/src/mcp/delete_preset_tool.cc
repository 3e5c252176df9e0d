#include "mcp/preset_arguments.h"
#include "mcp/tools.h"
#include "presets/presets.h"

namespace vellamora {

// No idOrName has a meaning of its own here: what "standard" or "default" name is the app's affair.
asio::awaitable<Result<Json>> run_delete_preset_tool(ToolCall call) {
  Result<PresetLookupArguments> read = preset_lookup_arguments(call.arguments);
  if (!read) co_return std::move(read).error();
  co_return co_await run_presets_delete(std::move(read->idOrName), std::move(read->mediaType), call.server->clock, call.access.get());
}

}  // namespace vellamora
