#include "mcp/system_tool_arguments.h"
#include "mcp/tools.h"
#include "system/requests.h"

namespace vellamora {

// The inputs are checked as the inspect command checks them, so a call that names nothing
// or a missing file never starts the app.
asio::awaitable<Result<Json>> run_inspect_media_tool(ToolCall call) {
  std::vector<std::string> inputs = inspect_inputs_argument(call.arguments);
  Status checked = check_inspect_inputs(inputs);
  if (!checked) co_return std::move(checked).error();
  co_return co_await request_app_once(inspect_request(absolute_input_texts(std::move(inputs))), call.server->clock, call.access.get());
}

}  // namespace vellamora
