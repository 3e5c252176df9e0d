// Which MCP era a request is written in, from its params._meta: the 2026-07-28 revision's
// requests carry their protocol version there, the legacy ones (with the initialize handshake)
// never do. Nothing records an era per process: each request is judged on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "mcp/server_state.h"

namespace vellamora {

inline constexpr std::string_view kModernProtocol = "2026-07-28";

// A JSON-RPC error to answer a request with.
struct JsonRpcFault {
  std::int64_t code;
  std::string message;
  std::optional<Json> data;
};

// The request's params._meta when params is an object holding an object there, else null.
const Json* request_meta(const Json& params);

// Modern when params._meta holds the protocol-version key, whatever its value.
McpEra request_era(const Json& params);

// A modern request's envelope, checked in a fixed order: the version's kind, the version, then
// clientCapabilities, clientInfo and logLevel. None when it may be served.
std::optional<JsonRpcFault> envelope_fault(const Json& meta);

}  // namespace vellamora
