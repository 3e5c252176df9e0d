#include "mcp/preset_arguments.h"
#include "mcp/tools.h"
#include "presets/presets.h"

namespace vellamora {

// The app applies the patch; the tool sends what it was given, null for what it was not.
asio::awaitable<Result<Json>> run_update_preset_tool(ToolCall call) {
  Result<UpdatePresetArguments> read = update_preset_arguments(std::move(call.arguments));
  if (!read) co_return std::move(read).error();
  co_return co_await run_presets_update(std::move(read->idOrName), std::move(read->patch), std::move(read->mediaType),
                                        read->replace, read->ifRevision, call.server->clock, call.access.get());
}

}  // namespace vellamora
