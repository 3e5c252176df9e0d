#include "mcp/preset_arguments.h"
#include "mcp/tools.h"
#include "presets/presets.h"

namespace vellamora {

// The query goes out trimmed; the media-type word is checked before the snapshot is read.
asio::awaitable<Result<Json>> run_get_preset_tool(ToolCall call) {
  Result<PresetLookupArguments> read = preset_lookup_arguments(call.arguments);
  if (!read) co_return std::move(read).error();
  co_return co_await run_presets_get(std::move(read->idOrName), std::move(read->mediaType), call.server->clock, call.access.get());
}

}  // namespace vellamora
