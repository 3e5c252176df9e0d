#include "app.h"
#include "client/connect.h"
#include "mcp/preset_arguments.h"
#include "mcp/tools.h"
#include "presets/presets.h"

namespace vellamora {

// Any snapshot that reads is used, so the listing works while the app is not running.
asio::awaitable<Result<Json>> run_list_presets_tool(ToolCall call) {
  std::optional<Settings> settings = read_settings_snapshot();
  if (!settings) {
    Result<Settings> fetched = co_await fetch_app_settings(call.server->clock, call.access.get());
    if (!fetched) co_return std::move(fetched).error();
    settings = std::move(fetched).value();
  }
  Json answer = Json::object();
  answer["presets"] = presets_to_json_with_flags(*settings, list_presets_media_type(call.arguments));
  co_return answer;
}

}  // namespace vellamora
