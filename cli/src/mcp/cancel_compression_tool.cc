#include <string>

#include "mcp/jsonrpc.h"
#include "mcp/tool_result.h"
#include "mcp/tools.h"

namespace vellamora {

// Answered at once: the cancelled call answers its own tools/call when its job has ended.
void answer_cancel_compression(ToolCall call) {
  const std::string* given = json_string_at(call.arguments, "jobId");
  std::string job_id = given ? *given : std::string();
  const bool cancelled = cancel_job_by_id(call.server->state, job_id);
  Json value = Json::object();
  value["jobId"] = job_id;
  value["cancelled"] = cancelled;
  // A refused cancel is no tool failure: it is not logged as one.
  send_jsonrpc_result(*call.server, call.id, call.era, make_tool_result(std::move(value), !cancelled));
}

}  // namespace vellamora
