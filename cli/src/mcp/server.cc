#include "mcp/server.h"

#include <array>
#include <new>
#include <string>
#include <utility>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/json_reader.h"
#include "base/limits.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/version.h"
#include "mcp/catalogue.h"
#include "mcp/envelope.h"
#include "mcp/jsonrpc.h"
#include "mcp/tools.h"
#include "platform/stdin_lines.h"

namespace vellamora {
namespace {

// The handshake revisions, the newest last: it answers an initialize asking for none of them.
constexpr std::array<std::string_view, 4> kLegacyProtocols = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                              "2025-11-25"};
// How long a client may keep the discovery and tools/list answers: they change only with the
// program.
constexpr std::uint64_t kCacheTtlMs = 3600000;

constexpr const char* kInstructions =
    "Compresses videos, images and audio files with Vellamora's presets or one-shot Vellamora JSON contracts on "
    "this computer, as if they were dropped on the app. Use get_contract_schema (for video, image or audio) to "
    "inspect every supported setting, limits, and one-shot-only fields (metadata.set, video.thumbnail, "
    "subtitles), get_capabilities to inspect available CPU threads and hardware encoders, and inspect_media to "
    "probe files before compressing. You can create_preset, update_preset, delete_preset, set_default_preset, or "
    "pass videoContract / imageContract / audioContract directly to compress for one-shot compression (single "
    "file or batch). Outputs follow the user's Vellamora settings (save location, file name template, skipping "
    "larger outputs, replacing original files) unless overridden. Watched folders can also be listed and "
    "managed: new media in them is compressed with the folder's presets while Vellamora runs.";

// The version the client asked for when it is one we speak, else the latest.
std::string answered_protocol(const Json& params) {
  const std::string* asked = json_string_at(params, "protocolVersion");
  if (asked) {
    for (std::string_view known : kLegacyProtocols) {
      if (*asked == known) return *asked;
    }
  }
  return std::string(kLegacyProtocols.back());
}

void serve_legacy_request(const std::shared_ptr<McpServer>& server, const Json& id, const std::string& method,
                          Json& params, std::size_t charge);
void serve_modern_request(const std::shared_ptr<McpServer>& server, const Json& id, const std::string& method,
                          Json& params, std::size_t charge);

Json tools_capability() {
  Json capabilities = Json::object();
  capabilities["tools"] = Json::object();
  capabilities["tools"]["listChanged"] = false;
  return capabilities;
}

void answer_initialize(McpServer& server, const Json& id, const Json& params) {
  std::string version = answered_protocol(params);
  server.log("info", "Initialized session (protocol " + version + ")");
  Json result = Json::object();
  result["protocolVersion"] = version;
  result["capabilities"] = tools_capability();
  result["serverInfo"] = mcp_server_info();
  result["instructions"] = kInstructions;
  send_jsonrpc_result(server, id, std::move(result));
}

void answer_discover(McpServer& server, const Json& id) {
  Json result = Json::object();
  result["supportedVersions"] = Json::array({std::string(kModernProtocol)});
  result["capabilities"] = tools_capability();
  result["instructions"] = kInstructions;
  result["ttlMs"] = kCacheTtlMs;
  result["cacheScope"] = "public";
  send_jsonrpc_result(server, id, McpEra::modern, std::move(result));
}

// Nothing this server lists ever changes, so a listen is acknowledged with no notifications
// and then stays open, unanswered, until it is cancelled or the input ends; nothing is kept.
void answer_listen(McpServer& server, const Json& id, const Json& params) {
  const Json* filter = json_find(params, "notifications");
  if (!filter || !filter->is_object()) {
    send_jsonrpc_error(server, id, -32602, "Invalid params: notifications must be an object.");
    return;
  }
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["method"] = "notifications/subscriptions/acknowledged";
  Json& ack = message["params"] = Json::object();
  ack["notifications"] = Json::object();
  ack["_meta"] = Json::object();
  ack["_meta"]["io.modelcontextprotocol/subscriptionId"] = id;
  write_mcp_message(server, message);
}

// `params` is the line's own: its arguments are moved into the call, never copied.
void dispatch_tool_call(const std::shared_ptr<McpServer>& server, const Json& id, McpEra era, Json& params,
                        std::size_t charge) {
  const std::string* given_name = json_string_at(params, "name");
  const std::string name = given_name ? *given_name : std::string();
  server->log("info", "tools/call " + name);
  const ToolEntry* tool = find_tool(name);
  if (!tool) {
    server->log("warn", "Unknown MCP tool requested: " + name);
    send_jsonrpc_error(*server, id, -32602, "Unknown tool: " + name);
    return;
  }
  ToolCall call;
  call.id = id;
  call.era = era;
  auto arguments = params.is_object() ? params.find("arguments") : params.end();
  call.arguments = arguments != params.end() ? std::move(*arguments) : Json::object();
  if (const Json* meta = json_find(params, "_meta")) {
    // A null token asks for no progress.
    const Json* token = json_find(*meta, "progressToken");
    if (token && !token->is_null()) call.progress_token = *token;
  }
  call.server = server;
  call.charge = charge;
  tool->start(std::move(call));
}

void answer_tools_list(McpServer& server, const Json& id, McpEra era) {
  std::string& text = server.tools_list_results[era == McpEra::modern ? 1 : 0];
  if (text.empty()) {
    Json result = Json::object();
    result["tools"] = build_tool_definitions();
    if (era == McpEra::modern) {
      result["ttlMs"] = kCacheTtlMs;
      result["cacheScope"] = "public";
      result = modern_result(std::move(result));
    }
    text = json_compact(result);
  }
  std::string line = R"({"jsonrpc":"2.0","id":)";
  line += json_compact(id);
  line += R"(,"result":)";
  line += text;
  line += "}\n";
  server.write(line);
}

// A response (to a request the client believes we sent) is never answered, not even with an
// error: the client could take that for the answer to a request of its own under the same id.
bool is_response(const Json& message) {
  return !message.contains("method") && (message.contains("result") || message.contains("error"));
}

void cancel_by_request_id(McpServer& server, const Json& params) {
  const Json* request_id = json_find(params, "requestId");
  // Only a string or an integer names a request; anything else cancels nothing.
  if (!request_id || !(request_id->is_string() || request_id->is_number_integer())) return;
  const std::string key = call_key(*request_id);
  auto open = server.state.open_calls.find(key);
  if (open != server.state.open_calls.end()) {
    // The gate's own handle stops the call's waits: no queue is scanned.
    std::shared_ptr<CallGate> gate = open->second;
    gate->cancelled = true;
    if (gate->on_cancel) gate->on_cancel();
  }
  auto call = server.state.running_calls.find(key);
  if (call != server.state.running_calls.end()) call->second.send(true);
}

void serve_legacy_request(const std::shared_ptr<McpServer>& server, const Json& id, const std::string& method,
                          Json& params, std::size_t charge) {
  if (method == "ping") {
    send_jsonrpc_result(*server, id, Json::object());
  } else if (method == "initialize") {
    answer_initialize(*server, id, params);
  } else if (method == "tools/list") {
    answer_tools_list(*server, id, McpEra::legacy);
  } else if (method == "tools/call") {
    dispatch_tool_call(server, id, McpEra::legacy, params, charge);
  } else if (method == "server/discover" || method == "subscriptions/listen") {
    // Modern methods only: a client probing with a legacy request reads this as a legacy server.
    send_jsonrpc_error(*server, id, -32602, "Invalid _meta: io.modelcontextprotocol/protocolVersion is missing.");
  } else {
    send_jsonrpc_error(*server, id, -32601, "Method not found: " + method);
  }
}

// The modern revision has no handshake, ping or logging/setLevel: a request names its version
// and the client's capabilities itself.
void serve_modern_request(const std::shared_ptr<McpServer>& server, const Json& id, const std::string& method,
                          Json& params, std::size_t charge) {
  if (std::optional<JsonRpcFault> fault = envelope_fault(*request_meta(params))) {
    send_jsonrpc_error(*server, id, fault->code, fault->message, fault->data ? &*fault->data : nullptr);
    return;
  }
  if (method == "server/discover") {
    answer_discover(*server, id);
  } else if (method == "tools/list") {
    answer_tools_list(*server, id, McpEra::modern);
  } else if (method == "tools/call") {
    dispatch_tool_call(server, id, McpEra::modern, params, charge);
  } else if (method == "subscriptions/listen") {
    answer_listen(*server, id, params);
  } else {
    send_jsonrpc_error(*server, id, -32601, "Method not found: " + method);
  }
}

}  // namespace

void answer_unreadable_line(McpServer& server) {
  server.log("warn", "Invalid JSON-RPC message on MCP stdin");
  send_jsonrpc_error(server, Json(nullptr), -32700, "Parse error");
}

void handle_mcp_line(const std::shared_ptr<McpServer>& server, std::string_view line) {
  if (trim_unicode(line).empty()) return;
  // The reader's nesting limit keeps a hostile line from exhausting the stack.
  std::size_t values = 0;
  std::optional<Json> read = read_json_text(line, kJsonMaxDepth, kMaxLineValues, &values);
  if (!read) {
    answer_unreadable_line(*server);
    return;
  }
  OwnedJson owned(std::move(*read));
  Json* message = &owned.get();
  if (!message->is_object() || is_response(*message)) return;  // batches and bare values are not served
  const Json* id = json_find(*message, "id");
  const std::string* given_method = json_string_at(*message, "method");
  const std::string method = given_method ? *given_method : std::string();
  auto given_params = message->find("params");
  Json no_params = Json::object();
  Json& params = given_params != message->end() ? *given_params : no_params;

  if (!id) {
    if (method == "notifications/cancelled") cancel_by_request_id(*server, params);
    return;
  }
  const std::size_t charge = mcp_call_charge(line.size(), values);
  if (request_era(params) == McpEra::modern) {
    serve_modern_request(server, *id, method, params, charge);
  } else {
    serve_legacy_request(server, *id, method, params, charge);
  }
}

asio::awaitable<void> run_mcp_server() {
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  std::shared_ptr<McpServer> server = make_stdio_mcp_server(executor);
  platform::InputLines input(executor, kMaxMcpLineBytes, platform::read_stdin_chunk);
  for (;;) {
    platform::InputLine line = co_await input.next();
    switch (line.kind) {
      case platform::InputLine::Kind::End:
      case platform::InputLine::Kind::Failed:
        co_return;
      case platform::InputLine::Kind::TooLong:
        answer_unreadable_line(*server);
        continue;
      case platform::InputLine::Kind::Line:
        break;
    }
    // Input that is not UTF-8 cannot be read as text at all: it ends the server.
    if (!is_valid_utf8(line.text)) co_return;
    try {
      handle_mcp_line(server, line.text);
    } catch (const std::bad_alloc&) {
      // Memory ran out on this line's account: it gets its parse error, as a line too large to
      // read does, and the server reads on.
      try {
        answer_unreadable_line(*server);
      } catch (...) {
      }
    } catch (...) {
      // A fault in handling one line costs that line only; the server reads on.
    }
    // Lines already read come without a wait: without a turn here the calls they started
    // would make no progress for as long as the client keeps writing.
    co_await asio::post(executor, asio::use_awaitable);
  }
}

}  // namespace vellamora
