/*
 * Turns the loosely typed JSON arguments of a tool call into checked C++ values, or into a usage
 * error. Numbers go through non_negative_whole_number and text through required_string_argument,
 * so only the minimum and the list of words are decided here.
 */
#include "mcp/system_tool_arguments.h"

#include <array>

#include "mcp/compress_arguments.h"
#include "mcp/tool_result.h"

namespace vellamora {

Result<std::optional<std::uint64_t>> optional_integer_argument(const Json& arguments, std::string_view key,
                                                               std::uint64_t minimum) {
  const Json* value = json_find(arguments, key);
  if (!value || value->is_null()) return std::optional<std::uint64_t>();
  std::optional<std::uint64_t> count = non_negative_whole_number(*value);
  // The minimum matters even for a valid number: 0 is a count when minimum is 0 but falls through
  // to the error when it is 1.
  if (count && *count >= minimum) return count;
  return usage_error(std::string(key) + " must be an integer >= " + std::to_string(minimum) + ".");
}

std::vector<std::string> inspect_inputs_argument(const Json& arguments) {
  const Json* inputs = json_find(arguments, "inputs");
  return inputs ? absolute_paths_from_json(*inputs) : std::vector<std::string>();
}

Result<std::string> queue_action_argument(const Json& arguments) {
  Result<std::string> action = required_string_argument(arguments, "action");
  if (!action) return action;
  static constexpr std::array<std::string_view, 4> kActions = {"pause", "resume", "clear", "cancel"};
  for (std::string_view word : kActions) {
    // Trimming is already done, case is not folded: " resume\t" arrives as "resume" and matches,
    // "Pause" does not.
    if (*action == word) return action;
  }
  return usage_error("action must be one of pause, resume, clear, or cancel.");
}

}  // namespace vellamora
