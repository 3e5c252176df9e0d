#include "mcp/jsonrpc.h"
#include "mcp/tool_result.h"
#include "mcp/tools.h"
#include "system/about.h"

namespace vellamora {

// Answered at once, whatever the arguments: the document needs no app.
void answer_about(ToolCall call) {
  send_jsonrpc_result(*call.server, call.id, call.era, make_tool_result(build_about_info(), false));
}

}  // namespace vellamora
