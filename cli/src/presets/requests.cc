// The preset requests: each opens its own connection, sends one request and reads one reply.
#include <utility>

#include "app.h"
#include "base/media_type.h"
#include "base/unicode.h"
#include "client/app_errors.h"
#include "client/connect.h"
#include "client/session.h"
#include "presets/presets.h"

namespace vellamora {
namespace {

// An absent value becomes JSON null instead of dropping the key; an empty string is a value and
// stays a string.
Json text_or_null(std::optional<std::string> text) { return text ? Json(std::move(*text)) : Json(nullptr); }

// A media-type word given by a caller that has not checked it (an MCP tool).
std::optional<CliError> media_type_refusal(const std::optional<std::string>& media) {
  // No word at all is no refusal: the request then goes out with a null media type.
  if (!media) return std::nullopt;
  Result<MediaType> checked = parse_media_type(*media);
  if (!checked) return std::move(checked).error();
  return std::nullopt;
}

Json request_of(const char* type) {
  Json request = Json::object();
  request["type"] = type;
  return request;
}

}  // namespace

// The request is taken by value, so it lives in the coroutine's frame across the awaits. `clock`
// and `access` are plain pointers and must outlive the awaited call.
asio::awaitable<Result<Json>> preset_request(Json request, Clock* clock, AppAccess* access) {
  Result<AppSession> session = co_await connect_app(nullptr, clock, access);
  if (!session) co_return std::move(session).error();
  // Read directly, not through app_request: these error replies may list a contract's faults.
  Result<Json> reply = co_await exchange_app_message(*session, std::move(request));
  if (!reply) co_return std::move(reply).error();
  // An error reply is still a successful exchange, so the check above lets it through; without
  // this one it would reach the caller as a result.
  if (is_error_reply(*reply)) co_return preset_error_from_reply(*reply);
  co_return strip_reply_type(std::move(reply).value());
}

asio::awaitable<Result<Json>> run_presets_get(std::string query, std::optional<std::string> media,
                                              Clock* clock, AppAccess* access) {
  // Checked before the snapshot too: a mistyped word would match no preset there and look like a
  // missing one.
  if (std::optional<CliError> refused = media_type_refusal(media)) co_return std::move(*refused);
  if (std::optional<Settings> snapshot = read_settings_snapshot()) {
    // `trimmed` points into `query`, so `query` may be moved from only after this block.
    std::string_view trimmed = trim_unicode(query);
    // For the query " Web " this looks for the id "Web" or a name that lower-cases to "web".
    std::vector<const Preset*> found =
        find_matching_presets(snapshot->presets, media, trimmed, unicode_lower(trimmed));
    // Two presets named "Web" of different media types give two matches when no media type is
    // given, so the app has to answer, as it does when nothing matches or the contract is absent.
    if (found.size() == 1 && found.front()->contract) co_return preset_get_result(*found.front());
  }
  Json request = request_of("getPreset");
  request["idOrName"] = std::move(query);
  request["mediaType"] = text_or_null(std::move(media));
  co_return co_await preset_request(std::move(request), clock, access);
}

// Neither argument is examined here; an error reply about them comes back through preset_request.
asio::awaitable<Result<Json>> run_presets_create(Json contract, std::optional<std::string> on_conflict,
                                                 Clock* clock, AppAccess* access) {
  Json request = request_of("createPreset");
  request["contract"] = std::move(contract);
  request["onConflict"] = text_or_null(std::move(on_conflict));
  co_return co_await preset_request(std::move(request), clock, access);
}

asio::awaitable<Result<Json>> run_presets_update(std::string id_or_name, Json patch, std::optional<std::string> media,
                                                 bool replace, std::optional<std::uint64_t> if_revision,
                                                 Clock* clock, AppAccess* access) {
  if (std::optional<CliError> refused = media_type_refusal(media)) co_return std::move(*refused);
  Json request = request_of("updatePreset");
  request["idOrName"] = std::move(id_or_name);
  request["patch"] = std::move(patch);
  request["mediaType"] = text_or_null(std::move(media));
  request["replace"] = replace;
  // Presence decides, not the value: a revision of 0 is sent as 0, not as null.
  request["ifRevision"] = if_revision ? Json(*if_revision) : Json(nullptr);
  co_return co_await preset_request(std::move(request), clock, access);
}

asio::awaitable<Result<Json>> run_presets_delete(std::string id_or_name, std::optional<std::string> media,
                                                 Clock* clock, AppAccess* access) {
  if (std::optional<CliError> refused = media_type_refusal(media)) co_return std::move(*refused);
  // Unlike run_presets_get, no snapshot is consulted: the app alone resolves the id or name it is
  // sent.
  Json request = request_of("deletePreset");
  request["idOrName"] = std::move(id_or_name);
  request["mediaType"] = text_or_null(std::move(media));
  co_return co_await preset_request(std::move(request), clock, access);
}

asio::awaitable<Result<Json>> run_presets_default(std::string id_or_name, std::string media, Clock* clock, AppAccess* access) {
  // The check works on a temporary optional copy, so `media` is still whole when it is moved into
  // the request.
  if (std::optional<CliError> refused = media_type_refusal(media)) co_return std::move(*refused);
  Json request = request_of("setDefaultPreset");
  request["idOrName"] = std::move(id_or_name);
  request["mediaType"] = std::move(media);
  co_return co_await preset_request(std::move(request), clock, access);
}

}  // namespace vellamora
