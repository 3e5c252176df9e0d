#include "client/validate_contract.h"

#include <utility>

#include "client/app_errors.h"

namespace vellamora {
namespace {

// A verdict of "ok": false is no error reply, yet the app turned the contract down.
bool is_rejection(const Json& reply) {
  const Json* ok = json_find(reply, "ok");
  return ok && ok->is_boolean() && !ok->get<bool>();
}

CliError rejection_error(const Json& reply) {
  return new_cli_error(2, "invalidContract",
                       contract_faults_message(reply).value_or("Vellamora rejected the contract."));
}

}  // namespace

asio::awaitable<Result<Json>> request_validate_contract(AppSession& session, Json contract,
                                                        std::optional<std::string> mode, bool require_name) {
  Json request = Json::object();
  request["type"] = "validateContract";
  request["contract"] = std::move(contract);
  request["mode"] = mode ? Json(std::move(*mode)) : Json(nullptr);
  request["requireName"] = require_name;
  // Not app_request: these error replies list the contract's faults.
  Result<Json> reply = co_await exchange_app_message(session, std::move(request));
  if (reply && is_error_reply(*reply)) co_return preset_error_from_reply(*reply);
  if (reply && is_rejection(*reply)) co_return rejection_error(*reply);
  co_return reply;
}

}  // namespace vellamora
