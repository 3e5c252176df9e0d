// The app requests of the information and maintenance commands, shared with the MCP tools:
// each opens a connection of its own, sends one request, reads the one reply and closes the
// connection again. They print nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/clock.h"
#include "client/app_access.h"
#include "base/error.h"
#include "base/json.h"

namespace vellamora {

// The requests, keys in wire order. A count the user did not give goes as null, so the app
// applies its own default.
Json capabilities_request();                                  // {"type":"getCapabilities"}
Json inspect_request(std::vector<std::string> input_texts);   // {"type":"inspect","inputs":[...]}
Json clear_cache_request();                                   // {"type":"clearCache"}
Json logs_request(std::optional<std::uint64_t> tail);         // {"type":"getLogs","tail":N|null}
Json history_request(std::optional<std::uint64_t> limit);     // {"type":"getHistory","limit":N|null}
Json clear_history_request();                                 // {"type":"clearHistory"}
Json queue_request();                                         // {"type":"getQueue"}
Json queue_action_request(std::string action);                // {"type":"queueAction","action":...}

// connect_app without a progress sink, then app_request: the reply whole (its "type" kept),
// or the CliError of connecting, of the exchange or of an error reply. The connection is
// closed before this returns. `clock` defaults to the steady clock.
asio::awaitable<Result<Json>> request_app_once(Json request, Clock* clock = nullptr, AppAccess* access = nullptr);

asio::awaitable<Result<Json>> request_clear_cache(Clock* clock = nullptr, AppAccess* access = nullptr);
asio::awaitable<Result<Json>> request_clear_history(Clock* clock = nullptr, AppAccess* access = nullptr);
// The action is sent unchanged; callers pass only "pause", "resume", "clear" or "cancel".
asio::awaitable<Result<Json>> request_queue_action(std::string action, Clock* clock = nullptr, AppAccess* access = nullptr);

// The display texts of the inputs whose metadata cannot be read, in input order,
// duplicates kept; empty when all exist.
std::vector<std::string> missing_inspect_inputs(const std::vector<std::string>& inputs);
// The display text of the path made absolute.
std::string absolute_input_text(const std::string& path);
std::vector<std::string> absolute_input_texts(std::vector<std::string> paths);
// The two checks made before the app is contacted: at least one input ("usage"), and every
// input exists ("missingInput", naming each one that does not).
Status check_inspect_inputs(const std::vector<std::string>& inputs);

}  // namespace vellamora
