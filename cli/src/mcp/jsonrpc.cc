/*
 * Builds the server's JSON-RPC messages and puts each out through the write function held by the
 * server. A legacy result goes straight into its envelope, while a modern one is wrapped first.
 * The keys and job lookups that cancelling relies on are here too, along with the setup that ties
 * a server to standard output and the app's log.
 */
#include "mcp/jsonrpc.h"

#include <string>
#include <utility>

#include "base/version.h"
#include "client/log_sender.h"
#include "platform/console.h"

namespace vellamora {

// The compact JSON text keeps ids of different kinds apart: the number 1 gives 1, the string "1"
// gives "1" with its quotes.
std::string call_key(const Json& id) { return json_compact(id); }

// Goes from job id to call key to the running call's sender. False means that either step found
// nothing, or that the send itself returned false.
bool cancel_job_by_id(McpServerState& state, const std::string& job_id) {
  auto job = state.job_calls.find(job_id);
  if (job == state.job_calls.end()) return false;
  auto call = state.running_calls.find(job->second);
  if (call == state.running_calls.end()) return false;
  return call->second.send(true);
}

std::shared_ptr<McpServer> make_stdio_mcp_server(const asio::any_io_executor& executor) {
  auto server = std::make_shared<McpServer>();
  server->executor = executor;
  // Standard output is written unbuffered, so each line has left the process once written.
  server->write = [](std::string_view bytes) { platform::write_stdout(bytes); };
  // The server's one sender, held by its log function and so gone with the server.
  auto sender = std::make_shared<AppLogSender>(executor);
  server->log = [sender](const char* level, std::string message) { sender->log(level, std::move(message)); };
  return server;
}

// The line break is joined to the text first, so message and ending leave in a single write.
void write_mcp_message(McpServer& server, const Json& message) {
  std::string line = json_compact(message);
  line += '\n';
  server.write(line);
}

void send_jsonrpc_result(McpServer& server, const Json& id, Json result) {
  // A result passes on what the app or the client sent.
  OwnedJson message = Json::object();
  message.get()["jsonrpc"] = "2.0";
  message.get()["id"] = id;
  message.get()["result"] = std::move(result);
  write_mcp_message(server, message);
}

void send_jsonrpc_result(McpServer& server, const Json& id, McpEra era, Json result) {
  send_jsonrpc_result(server, id, era == McpEra::modern ? modern_result(std::move(result)) : std::move(result));
}

// Without data the error has no "data" member at all, rather than a null one.
void send_jsonrpc_error(McpServer& server, const Json& id, std::int64_t code, std::string_view text,
                        const Json* data) {
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["error"] = Json::object();
  message["error"]["code"] = code;
  message["error"]["message"] = std::string(text);
  if (data) message["error"]["data"] = *data;
  write_mcp_message(server, message);
}

Json mcp_server_info() {
  Json info = Json::object();
  info["name"] = "vellamora";
  info["title"] = "Vellamora";
  info["version"] = CLI_VERSION;
  return info;
}

namespace {

// {"io.modelcontextprotocol/serverInfo":{...}}: the last member of every modern result.
const Json& modern_result_meta() {
  // Built on first use and copied into each result after that.
  static const Json meta = [] {
    Json made = Json::object();
    made["io.modelcontextprotocol/serverInfo"] = mcp_server_info();
    return made;
  }();
  return meta;
}

}  // namespace

const std::string& modern_result_meta_member() {
  static const std::string member = "\"_meta\":" + json_compact(modern_result_meta());
  return member;
}

Json modern_result(Json result) {
  Json modern = Json::object();
  modern["resultType"] = "complete";
  // The members are moved out of the result, which is this function's own copy. {"tools":[]}
  // becomes resultType, tools, _meta; a _meta the result already had is replaced.
  for (auto& member : result.items()) modern[member.key()] = std::move(member.value());
  modern["_meta"] = modern_result_meta();
  return modern;
}

}  // namespace vellamora
