/*
 * Carries out the watched-folder operations, from the checks on the typed change to the app's
 * answer turned into a result object. A listing is built from settings, read from the snapshot or
 * fetched from the app. The three changes share one path: local checks, then a session that reads
 * the settings, resolves preset choices against them, sends the request and describes the reply. A
 * failure at any step ends the operation with that step's error, so a change that fails before the
 * request is built is never sent.
 */
#include "watched_folders/watch_command.h"

#include <optional>
#include <string>
#include <utility>

#include "app.h"
#include "client/connect.h"
#include "client/session.h"
#include "output/results.h"
#include "output/watch_text.h"
#include "watched_folders/changes.h"
#include "watched_folders/status.h"

namespace vellamora {
namespace {

// An absent value becomes an explicit null, so the request still carries its key.
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json flag_or_null(const std::optional<bool>& flag) { return flag ? Json(*flag) : Json(nullptr); }
Json object_or_null(std::optional<Json> object) { return object ? std::move(*object) : Json(nullptr); }

enum class ChangeKind { Add, Update, Remove };

// The change request, with the preset choices resolved against `settings`.
Result<Json> change_request(ChangeKind kind, const Settings& settings, const WatchedFolderChange& change) {
  Json request = Json::object();
  // Leaves before the presets are resolved: a removal ignores change.presets and change.enabled,
  // and an unknown preset name can't make it fail.
  if (kind == ChangeKind::Remove) {
    request["type"] = "removeWatchedFolder";
    request["id"] = text_or_null(change.id);
    request["path"] = text_or_null(change.path);
    return request;
  }
  // Needs the app's settings, so a choice that names no preset is reported only after the session
  // is open, though before the change is sent.
  Result<std::optional<Json>> preset_ids = resolve_watch_preset_ids(settings, change.presets);
  if (!preset_ids) return std::move(preset_ids).error();
  if (kind == ChangeKind::Add) {
    request["type"] = "addWatchedFolder";
  } else {
    request["type"] = "updateWatchedFolder";
    request["id"] = text_or_null(change.id);
  }
  request["path"] = text_or_null(change.path);
  request["isEnabled"] = flag_or_null(change.enabled);
  request["presetIds"] = object_or_null(std::move(preset_ids).value());
  return request;
}

// The settings, then the change, on one session that is closed before the result is
// returned. For an add, `change.path` is the checked folder.
asio::awaitable<Result<Json>> change_on_one_session(ChangeKind kind, WatchedFolderChange change, Clock* clock, AppAccess* access) {
  Result<AppSession> session = co_await connect_app(nullptr, clock, access);
  if (!session) co_return std::move(session).error();
  Result<Settings> settings = co_await request_settings(*session);
  if (!settings) co_return std::move(settings).error();
  Result<Json> request = change_request(kind, *settings, change);
  if (!request) co_return std::move(request).error();
  Result<Json> reply = co_await app_request(*session, std::move(request).value());
  if (!reply) co_return std::move(reply).error();
  // These settings predate the change; whatever the change altered has to come from the reply.
  co_return watch_result_from_reply(*settings, *reply);
}

}  // namespace

Json watched_folders_list(const Settings& settings) {
  // Being a const lvalue like the stored list, it lets the conditional below bind either one
  // without copying the folders.
  static const std::vector<WatchedFolder> none;
  Json list = Json::object();
  list["watchedFolders"] = watched_folders_to_json(settings.watchedFolders ? *settings.watchedFolders : none, settings);
  return list;
}

asio::awaitable<Result<Json>> watch_list(WatchListSnapshot snapshot, Clock* clock, AppAccess* access) {
  std::optional<Settings> settings = read_settings_snapshot();
  // With WhenItListsFolders, a snapshot lacking the list is dropped and the app is asked; with
  // WhenReadable the same snapshot gives an empty list.
  if (settings && snapshot == WatchListSnapshot::WhenItListsFolders && !settings->watchedFolders) settings.reset();
  if (!settings) {
    Result<Settings> fetched = co_await fetch_app_settings(clock, access);
    if (!fetched) co_return std::move(fetched).error();
    settings = std::move(fetched).value();
  }
  co_return watched_folders_list(*settings);
}

asio::awaitable<Result<Json>> watch_add(WatchedFolderChange change, Clock* clock, AppAccess* access) {
  // A missing path is checked as empty text, so it fails as a blank one does.
  Result<std::string> path = check_watch_folder_path(change.path ? *change.path : std::string());
  if (!path) co_return std::move(path).error();
  change.id.reset();
  // The trimmed path without trailing separators replaces the typed one, so the app receives
  // exactly the text that was checked.
  change.path = std::move(path).value();
  co_return co_await change_on_one_session(ChangeKind::Add, std::move(change), clock, access);
}

asio::awaitable<Result<Json>> watch_update(WatchedFolderChange change, Clock* clock, AppAccess* access) {
  // The target comes first: an update with neither a folder nor anything to change reports the
  // missing folder.
  if (Status target = check_watch_target(change); !target) co_return std::move(target).error();
  if (Status what = check_watch_update_change(change); !what) co_return std::move(what).error();
  co_return co_await change_on_one_session(ChangeKind::Update, std::move(change), clock, access);
}

asio::awaitable<Result<Json>> watch_remove(WatchedFolderChange change, Clock* clock, AppAccess* access) {
  if (Status target = check_watch_target(change); !target) co_return std::move(target).error();
  co_return co_await change_on_one_session(ChangeKind::Remove, std::move(change), clock, access);
}

asio::awaitable<std::int32_t> run_watch_command(WatchCommand command) {
  bool json = false;
  // Stays empty for a listing, which is how emit_watch_result receives a result that belongs to no
  // change.
  std::optional<std::string_view> action;
  Result<Json> outcome = Json();
  // The command is held by value in the coroutine, so the pointers from get_if stay valid across
  // the awaits.
  if (auto* list = std::get_if<WatchList>(&command)) {
    json = list->json;
    outcome = co_await watch_list();
  } else if (auto* add = std::get_if<WatchAdd>(&command)) {
    json = add->json;
    action = "add";
    outcome = co_await watch_add(std::move(add->change));
  } else if (auto* update = std::get_if<WatchUpdate>(&command)) {
    json = update->json;
    action = "update";
    outcome = co_await watch_update(std::move(update->change));
  } else if (auto* removal = std::get_if<WatchRemove>(&command)) {
    json = removal->json;
    action = "remove";
    outcome = co_await watch_remove(std::move(removal->change));
  }
  if (!outcome) co_return report_cli_error(outcome.error(), json);
  co_return emit_watch_result(std::move(outcome).value(), json, action);
}

}  // namespace vellamora
