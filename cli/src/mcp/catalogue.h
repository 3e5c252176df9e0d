// The tools the MCP server offers: each tool's name, title, description, hints and the JSON
// Schema of its arguments, in the fixed order in which `tools/list` answers them.
#pragma once

#include <array>
#include <string_view>

#include "base/json.h"
#include "base/media_type.h"

namespace vellamora {

// {"type":"boolean","description":<description>}
Json boolean_property_schema(std::string_view description);

// A new array of the 23 tool objects, from "compress" to "cancel_compression". Agents pick a tool
// and fill its arguments from these texts alone, and the server dispatches on the names and
// reads the property names as argument keys, so none of it may drift.
Json build_tool_definitions();

}  // namespace vellamora
