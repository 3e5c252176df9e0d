#include "client/validate_contract.h"

#include <utility>

#include "client/app_errors.h"

namespace vellamora {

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
  co_return reply;
}

}  // namespace vellamora
