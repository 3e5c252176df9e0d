/*
 * Builds the JSON requests for the app and sends them, one per connection. The builders only
 * create values; request_app_once connects, performs the exchange and hands back the reply or the
 * error, and the cache, history and queue helpers pair it with a builder. Separate helpers make
 * input paths absolute and check that they exist.
 */
#include "system/requests.h"

#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "client/connect.h"
#include "client/session.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vellamora {
namespace {

Json typed(const char* type) {
  Json request = Json::object();
  request["type"] = type;
  return request;
}

// Only a missing count becomes null; a count of 0 is sent as 0.
Json optional_count(std::optional<std::uint64_t> count) { return count ? Json(*count) : Json(nullptr); }

}  // namespace

Json capabilities_request() { return typed("getCapabilities"); }

Json inspect_request(std::vector<std::string> input_texts) {
  Json request = typed("inspect");
  Json inputs = Json::array();
  // The list was taken by value, so its texts can be moved out instead of copied.
  for (std::string& text : input_texts) inputs.push_back(std::move(text));
  request["inputs"] = std::move(inputs);
  return request;
}

Json clear_cache_request() { return typed("clearCache"); }

Json logs_request(std::optional<std::uint64_t> tail) {
  Json request = typed("getLogs");
  request["tail"] = optional_count(tail);
  return request;
}

Json history_request(std::optional<std::uint64_t> limit) {
  Json request = typed("getHistory");
  request["limit"] = optional_count(limit);
  return request;
}

Json clear_history_request() { return typed("clearHistory"); }

Json queue_request() { return typed("getQueue"); }

Json queue_action_request(std::string action) {
  Json request = typed("queueAction");
  request["action"] = std::move(action);
  return request;
}

asio::awaitable<Result<Json>> request_app_once(Json request, Clock* clock, AppAccess* access) {
  // The session lives in this coroutine's frame, so the exchange has to be awaited here while it
  // still exists.
  Result<AppSession> session = co_await connect_app(nullptr, clock, access);
  // If connecting fails, its error is returned and no request is sent.
  if (!session) co_return std::move(session).error();
  // The session closes as this returns, before the caller prints anything.
  co_return co_await app_request(*session, std::move(request));
}

asio::awaitable<Result<Json>> request_clear_cache(Clock* clock, AppAccess* access) {
  co_return co_await request_app_once(clear_cache_request(), clock, access);
}

asio::awaitable<Result<Json>> request_clear_history(Clock* clock, AppAccess* access) {
  co_return co_await request_app_once(clear_history_request(), clock, access);
}

asio::awaitable<Result<Json>> request_queue_action(std::string action, Clock* clock, AppAccess* access) {
  co_return co_await request_app_once(queue_action_request(std::move(action)), clock, access);
}

std::vector<std::string> missing_inspect_inputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> missing;
  for (const std::string& input : inputs) {
    // The lookup uses the path as given; the display text is only for the report.
    if (!platform::file_info(input)) missing.push_back(display_text(input));
  }
  return missing;
}

std::string absolute_input_text(const std::string& path) { return display_text(platform::absolutize_path(path)); }

std::vector<std::string> absolute_input_texts(std::vector<std::string> paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const std::string& path : paths) texts.push_back(absolute_input_text(path));
  return texts;
}

Status check_inspect_inputs(const std::vector<std::string>& inputs) {
  // An empty list has no missing entries and would pass the check below, so it is refused first.
  if (inputs.empty()) return usage_error("Give at least one file or folder to inspect. Run vellamora --help.");
  std::vector<std::string> missing = missing_inspect_inputs(inputs);
  if (!missing.empty()) {
    // Missing inputs are reported together: for /a and /b the message ends "/a, /b".
    return new_cli_error(2, "missingInput", "Does not exist: " + join_texts(missing, ", "));
  }
  return ok_status();
}

}  // namespace vellamora
