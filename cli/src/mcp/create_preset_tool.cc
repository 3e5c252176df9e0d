#include "mcp/preset_arguments.h"
#include "mcp/tools.h"
#include "presets/presets.h"

namespace vellamora {

// No argument can refuse the call: the app validates the contract.
asio::awaitable<Result<Json>> run_create_preset_tool(ToolCall call) {
  CreatePresetArguments read = create_preset_arguments(std::move(call.arguments));
  co_return co_await run_presets_create(std::move(read.contract), std::move(read.onConflict), call.server->clock, call.access.get());
}

}  // namespace vellamora
