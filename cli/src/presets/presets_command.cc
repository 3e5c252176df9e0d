// The presets command: runs one sub-command, prints its result, reports its failure.
#include <utility>

#include "app.h"
#include "base/media_type.h"
#include "client/connect.h"
#include "job/document.h"
#include "output/preset_text.h"
#include "output/results.h"
#include "presets/presets.h"

namespace vellamora {
namespace {

asio::awaitable<int> run_list(PresetsList list) {
  if (list.mediaType) {
    // Checked before the snapshot is read, so a wrong word is reported whether or not the settings
    // can be had.
    Result<MediaType> checked = parse_media_type(*list.mediaType);
    if (!checked) co_return report_cli_error(checked.error(), list.json);
  }
  // The snapshot serves whenever it reads, however old: listing never starts the app then.
  std::optional<Settings> settings = read_settings_snapshot();
  // Only without a readable snapshot is the app asked, and its failure is then the one reported.
  if (!settings) {
    Result<Settings> fetched = co_await fetch_app_settings();
    if (!fetched) co_return report_cli_error(fetched.error(), list.json);
    settings = std::move(fetched).value();
  }
  if (list.json) {
    write_json_result(preset_list_document(*settings, list.mediaType));
  } else {
    print_preset_list(*settings, list.mediaType);
  }
  co_return 0;
}

asio::awaitable<int> run_get(PresetsGet get) {
  Result<Json> result = co_await run_presets_get(std::move(get.idOrName), std::move(get.mediaType));
  // Always text: get has one output form, the contract itself.
  if (!result) co_return report_cli_error(result.error(), false);
  const Json* preset = json_find(*result, "preset");
  const Json* contract = preset ? json_find(*preset, "contract") : nullptr;
  // Both lookups point into `result`, which stays alive to the end of the coroutine. A result
  // without a preset or a contract prints null and still exits with 0.
  write_json_result(contract ? *contract : Json(nullptr));
  co_return 0;
}

// A change's result, or its error, as the sub-command's json flag asks.
int emit_change(Result<Json> result, bool json, std::string_view action) {
  // Failure is handled first, because value() needs a result that holds one.
  if (!result) return report_cli_error(result.error(), json);
  return emit_preset_result(std::move(result).value(), json, action);
}

asio::awaitable<int> run_create(PresetsCreate create) {
  // Read before the app is contacted: an unreadable document ends the command without opening a
  // connection.
  Result<Json> document = read_json_document(create.source);
  if (!document) co_return report_cli_error(document.error(), create.json);
  // Only the fields moved from are spent here; create.json is a plain bool and still good for the
  // next line.
  Result<Json> result = co_await run_presets_create(std::move(document).value(), std::move(create.onConflict));
  co_return emit_change(std::move(result), create.json, "create");
}

asio::awaitable<int> run_update(PresetsUpdate update) {
  Result<Json> document = read_json_document(update.source);
  if (!document) co_return report_cli_error(document.error(), update.json);
  // The document serves as the patch. A media type or revision that was not given goes on as
  // nullopt and reaches the app as null.
  Result<Json> result = co_await run_presets_update(std::move(update.idOrName), std::move(document).value(),
                                                    std::move(update.mediaType), update.replace, update.ifRevision);
  co_return emit_change(std::move(result), update.json, "update");
}

asio::awaitable<int> run_delete(PresetsDelete del) {
  Result<Json> result = co_await run_presets_delete(std::move(del.idOrName), std::move(del.mediaType));
  co_return emit_change(std::move(result), del.json, "delete");
}

asio::awaitable<int> run_default(PresetsDefault def) {
  Result<Json> result = co_await run_presets_default(std::move(def.idOrName), std::move(def.mediaType));
  co_return emit_change(std::move(result), def.json, "default");
}

}  // namespace

asio::awaitable<int> run_presets_command(PresetsCommand command) {
  // Each alternative is moved into a coroutine that takes it by value, so it lives in that
  // coroutine's own frame and does not depend on `command`.
  if (auto* c = std::get_if<PresetsList>(&command)) co_return co_await run_list(std::move(*c));
  if (auto* c = std::get_if<PresetsGet>(&command)) co_return co_await run_get(std::move(*c));
  if (auto* c = std::get_if<PresetsCreate>(&command)) co_return co_await run_create(std::move(*c));
  if (auto* c = std::get_if<PresetsUpdate>(&command)) co_return co_await run_update(std::move(*c));
  if (auto* c = std::get_if<PresetsDelete>(&command)) co_return co_await run_delete(std::move(*c));
  // The five other alternatives have been tested, so this must be PresetsDefault. A new
  // alternative needs its branch above this line, or std::get throws std::bad_variant_access.
  co_return co_await run_default(std::move(std::get<PresetsDefault>(command)));
}

}  // namespace vellamora
