#include "contract/contract.h"
#include "mcp/preset_arguments.h"
#include "mcp/tools.h"

namespace vellamora {

// Only requireName's kind is checked before the app: it judges the contract.
asio::awaitable<Result<Json>> run_validate_contract_tool(ToolCall call) {
  Result<ValidateContractArguments> read = validate_contract_arguments(std::move(call.arguments));
  if (!read) co_return std::move(read).error();
  co_return co_await run_contract_validate(std::move(read->contract), std::move(read->mode), read->requireName,
                                           call.server->clock, call.access.get());
}

}  // namespace vellamora
