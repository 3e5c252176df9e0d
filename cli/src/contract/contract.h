// JSON contracts without compressing: the schemas the app publishes in its settings, and
// the app's validation of one contract. The operations print nothing, so the MCP tools call
// them too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/clock.h"
#include "client/app_access.h"
#include "base/error.h"
#include "base/json.h"
#include "contract/command.h"
#include "records.h"

namespace vellamora {

// The settings to look schemas up in: the snapshot when it holds contractSchemas, else the
// app's own (starting it when needed; `clock` times that, null: the steady clock).
asio::awaitable<Result<Settings>> settings_for_contract_schemas(Clock* clock = nullptr, AppAccess* access = nullptr);
// The schema stored under `media`, exactly as held (null included); an error when the
// settings have no schema for it.
Result<Json> contract_schema_from(const Settings& settings, std::string_view media);
// The media-type check, then the two steps above.
asio::awaitable<Result<Json>> run_contract_schema(std::string media);

// The app's verdict as shown: without "type" and "ok", with "valid" set to true. A verdict
// of "ok": false never gets here: the request turns it into a rejection.
Json validation_result(Json reply);
// Has the app validate the contract on a connection of its own.
asio::awaitable<Result<Json>> run_contract_validate(Json contract, std::optional<std::string> mode,
                                                    bool require_name, Clock* clock = nullptr, AppAccess* access = nullptr);

// Runs one sub-command, prints its result or reports its error, and returns the exit code.
asio::awaitable<int> run_contract_command(ContractCommand command);

}  // namespace vellamora
