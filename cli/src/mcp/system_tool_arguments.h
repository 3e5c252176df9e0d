// The arguments of the information and maintenance tools, read leniently by name. A check
// that fails here answers the call before the app is contacted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// An optional count: absent or null is none; a non_negative_whole_number not below `minimum`
// is the count; anything else fails with
// "<key> must be an integer >= <minimum>.".
Result<std::optional<std::uint64_t>> optional_integer_argument(const Json& arguments, std::string_view key,
                                                               std::uint64_t minimum);

// The string items of "inputs" made absolute, in order; empty unless it is a list.
std::vector<std::string> inspect_inputs_argument(const Json& arguments);

// "action": one of pause, resume, clear or cancel once trimmed, compared exactly.
Result<std::string> queue_action_argument(const Json& arguments);

}  // namespace vellamora
