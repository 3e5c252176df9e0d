/*
 * Sorts requests into modern and legacy by one key of their _meta, then checks a modern envelope
 * field by field and stops at the first fault. The era test looks at the key's presence and leaves
 * its value to envelope_fault, so a malformed version is answered with an error instead of passing
 * as legacy.
 */
#include "mcp/envelope.h"

#include <array>
#include <utility>

namespace vellamora {
namespace {

constexpr std::string_view kVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view kClientInfoKey = "io.modelcontextprotocol/clientInfo";
constexpr std::string_view kLogLevelKey = "io.modelcontextprotocol/logLevel";

constexpr std::array<std::string_view, 8> kLogLevels = {"debug",    "info",  "notice", "warning",
                                                        "error",    "critical", "alert", "emergency"};

JsonRpcFault invalid_meta(std::string_view key, std::string_view problem) {
  return JsonRpcFault{-32602, "Invalid _meta: " + std::string(key) + " " + std::string(problem), std::nullopt};
}

bool is_log_level(const Json& value) {
  // The kind is tested first because get_ref throws on a value that is not a string. The match
  // below is exact, so "INFO" and "warn" both fail.
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  for (std::string_view level : kLogLevels) {
    if (text == level) return true;
  }
  return false;
}

}  // namespace

// The result points into params and is valid no longer than params is.
const Json* request_meta(const Json& params) {
  const Json* meta = json_find(params, "_meta");
  return meta && meta->is_object() ? meta : nullptr;
}

McpEra request_era(const Json& params) {
  const Json* meta = request_meta(params);
  return meta && json_find(*meta, kVersionKey) ? McpEra::modern : McpEra::legacy;
}

std::optional<JsonRpcFault> envelope_fault(const Json& meta) {
  const Json* version = json_find(meta, kVersionKey);
  if (!version || !version->is_string()) return invalid_meta(kVersionKey, "must be a string.");
  const std::string& asked = version->get_ref<const std::string&>();
  // The version first: an envelope can only be judged by the rules of a version we speak.
  if (asked != kModernProtocol) {
    Json data = Json::object();
    data["supported"] = Json::array({std::string(kModernProtocol)});
    // The refused version is echoed back: "2025-06-18" gives requested "2025-06-18" beside
    // supported ["2026-07-28"].
    data["requested"] = asked;
    return JsonRpcFault{-32022, "Unsupported protocol version: " + asked, std::move(data)};
  }
  const Json* capabilities = json_find(meta, kCapabilitiesKey);
  if (!capabilities) return invalid_meta(kCapabilitiesKey, "is missing.");
  if (!capabilities->is_object()) return invalid_meta(kCapabilitiesKey, "must be an object.");
  const Json* info = json_find(meta, kClientInfoKey);
  // Absent is fine here, but an explicit null is a present value that is no object, so it faults;
  // logLevel below works the same way.
  if (info && !info->is_object()) return invalid_meta(kClientInfoKey, "must be an object.");
  const Json* level = json_find(meta, kLogLevelKey);
  if (level && !is_log_level(*level)) return invalid_meta(kLogLevelKey, "must be a log level.");
  return std::nullopt;
}

}  // namespace vellamora
