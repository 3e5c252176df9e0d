// Prints the MCP tool catalogue as one compact JSON line, for the schema check.
#include <exception>
#include <string>

#include "base/json.h"
#include "mcp/catalogue.h"
#include "platform/console.h"

int main() {
  vellamora::platform::init_process();
  try {
    vellamora::platform::write_stdout(vellamora::json_compact(vellamora::build_tool_definitions()) + "\n");
  } catch (const std::exception& error) {
    vellamora::platform::write_stderr(std::string("dump_catalogue: ") + error.what() + "\n");
    return 1;
  }
  return 0;
}
