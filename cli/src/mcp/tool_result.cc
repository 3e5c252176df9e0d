/*
 * Builds the result object that answers a tool call and holds the argument readers that tools
 * share. Success and failure both end in make_tool_result, a failure being logged on the way.
 * Among the readers, the required string rests on the optional one and the unsigned integer on
 * non_negative_whole_number, so a change to either base rule reaches both.
 */
#include "mcp/tool_result.h"

#include <cmath>
#include <utility>

#include "base/unicode.h"
#include "mcp/jsonrpc.h"

namespace vellamora {

Json make_tool_result(Json value, bool is_error) {
  Json item = Json::object();
  item["type"] = "text";
  // Has to be rendered before value is moved into structuredContent below.
  item["text"] = json_pretty(value);
  Json result = Json::object();
  result["content"] = Json::array({std::move(item)});
  if (value.is_object()) result["structuredContent"] = std::move(value);
  result["isError"] = is_error;
  return result;
}

Json tool_error_result(McpServer& server, const CliError& error) {
  server.log("warn", "tool failed (" + std::string(error.code_word()) + "): " + error.message);
  return make_tool_result(cli_error_json(error), true);
}

void finish_tool_call(McpServer& server, const Json& id, McpEra era, Result<Json> outcome) {
  if (outcome) {
    send_jsonrpc_result(server, id, era, make_tool_result(std::move(outcome).value(), false));
  } else {
    send_jsonrpc_result(server, id, era, tool_error_result(server, outcome.error()));
  }
}

Result<std::string> required_string_argument(const Json& arguments, std::string_view name) {
  // A wrong kind and a missing argument look alike here: 5, "  " and no key at all give the same
  // error.
  if (std::optional<std::string> text = optional_string_argument(arguments, name)) return std::move(*text);
  return usage_error("Give " + std::string(name) + ".");
}

std::optional<std::string> optional_string_argument(const Json& arguments, std::string_view name) {
  if (const std::string* text = json_string_at(arguments, name)) {
    std::string_view trimmed = trim_unicode(*text);
    // Copied out, so the result does not depend on how long arguments lives.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

Result<std::optional<bool>> boolean_argument(const Json& arguments, std::string_view name) {
  const Json* value = json_find(arguments, name);
  if (!value || value->is_null()) return std::optional<bool>();
  if (!value->is_boolean()) return usage_error(std::string(name) + " must be true or false.");
  return std::optional<bool>(value->get<bool>());
}

std::optional<std::uint64_t> non_negative_whole_number(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // An integer held as signed is neither unsigned nor float and ends here, as -1 does.
  if (!value.is_number_float()) return std::nullopt;
  constexpr double kLargestExact = 9007199254740991.0;
  const double d = value.get<double>();
  // NaN fails every comparison; minus zero passes as 0.
  if (!(d >= 0 && d <= kLargestExact) || std::trunc(d) != d) return std::nullopt;
  // Converting a double outside the target's range is undefined in C++, so the checks above must
  // come first. 100.0 becomes 100, while 2.5 was refused because it truncates to 2.
  return static_cast<std::uint64_t>(d);
}

Result<std::optional<std::uint64_t>> unsigned_integer_argument(const Json& arguments, std::string_view name) {
  const Json* value = json_find(arguments, name);
  if (!value || value->is_null()) return std::optional<std::uint64_t>();
  std::optional<std::uint64_t> whole = non_negative_whole_number(*value);
  if (!whole) return usage_error(std::string(name) + " must be a non-negative integer.");
  return whole;
}

CliError internal_tool_error(std::string_view what) {
  return new_cli_error(1, "internalError", "Internal error: " + std::string(what));
}

}  // namespace vellamora
