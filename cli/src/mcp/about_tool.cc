#include <string>
#include <utility>

#include "mcp/jsonrpc.h"
#include "mcp/tool_result.h"
#include "mcp/tools.h"
#include "system/about.h"

namespace vellamora {

// Answered at once, whatever the arguments: the document needs no app, and never changes while
// the server runs, so its result's text is made once for each era.
void answer_about(ToolCall call) {
  McpServer& server = *call.server;
  std::string& text = server.about_results[call.era == McpEra::modern ? 1 : 0];
  if (text.empty()) {
    Json result = make_tool_result(build_about_info(), false);
    text = json_compact(call.era == McpEra::modern ? modern_result(std::move(result)) : result);
  }
  std::string line = R"({"jsonrpc":"2.0","id":)";
  line += json_compact(call.id);
  line += R"(,"result":)";
  line += text;
  line += "}\n";
  server.write(line);
}

}  // namespace vellamora
