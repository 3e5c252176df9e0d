#include "base/media_type.h"
#include "contract/contract.h"
#include "mcp/tool_result.h"
#include "mcp/tools.h"

namespace vellamora {

// The word is checked only once the settings are in hand, so an unknown word may start the app
// and a failure to get the settings is what such a call answers.
asio::awaitable<Result<Json>> run_get_contract_schema_tool(ToolCall call) {
  Result<std::string> given = required_string_argument(call.arguments, "mediaType");
  if (!given) co_return std::move(given).error();
  Result<Settings> settings = co_await settings_for_contract_schemas(call.server->clock, call.access.get());
  if (!settings) co_return std::move(settings).error();
  Result<MediaType> media = parse_media_type(*given);
  if (!media) co_return std::move(media).error();
  Result<Json> schema = contract_schema_from(*settings, *media);
  if (!schema) co_return std::move(schema).error();
  Json answer = Json::object();
  answer["mediaType"] = *media;
  answer["schema"] = std::move(schema).value();
  // Whole, not narrowed to the media type.
  answer["capabilities"] = settings->contractCapabilities ? *settings->contractCapabilities : Json(nullptr);
  co_return answer;
}

}  // namespace vellamora
