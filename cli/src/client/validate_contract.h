// JSON contracts: the app validates them.
#pragma once

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "base/json.h"
#include "client/session.h"

namespace vellamora {

// Asks the app to validate `contract` on the caller's greeted session and returns the
// app's reply whole. An error reply becomes its CliError in the preset-and-contract form,
// and a verdict whose "ok" is false a rejection ("invalidContract").
asio::awaitable<Result<Json>> request_validate_contract(AppSession& session, Json contract,
                                                        std::optional<std::string> mode, bool require_name);

}  // namespace vellamora
