/*
 * Looks up published contract schemas and has the app validate contracts, then prints the outcome
 * for the command line. Control enters at run_contract_command, whose runner awaits an operation
 * returning a Result; printing and exit codes stay in the runners. A schema can come from the
 * settings snapshot without a connection, while validation opens a session of its own.
 */
#include "contract/contract.h"

#include <utility>

#include "app.h"
#include "base/media_type.h"
#include "client/connect.h"
#include "client/validate_contract.h"
#include "job/document.h"
#include "output/results.h"

namespace vellamora {
namespace {

constexpr const char* kNotSynced = "Vellamora has not synced its contract schemas yet.";

}  // namespace

// A snapshot without contractSchemas counts as no snapshot: both cases fetch from the app.
asio::awaitable<Result<Settings>> settings_for_contract_schemas(Clock* clock, AppAccess* access) {
  std::optional<Settings> snapshot = read_settings_snapshot();
  if (snapshot && snapshot->contractSchemas) co_return std::move(*snapshot);
  co_return co_await fetch_app_settings(clock, access);
}

// Settings without any schemas and schemas lacking this key give the same error.
Result<Json> contract_schema_from(const Settings& settings, std::string_view media) {
  const Json* schema = settings.contractSchemas ? json_find(*settings.contractSchemas, media) : nullptr;
  if (!schema) return app_unavailable_error(kNotSynced);
  return *schema;
}

// The check comes first, so a bad word fails before any settings are read; the lookup key is still
// the caller's text.
asio::awaitable<Result<Json>> run_contract_schema(std::string media) {
  Result<MediaType> checked = parse_media_type(media);
  if (!checked) co_return std::move(checked).error();
  Result<Settings> settings = co_await settings_for_contract_schemas();
  if (!settings) co_return std::move(settings).error();
  co_return contract_schema_from(*settings, media);
}

// For example, {"type":"t","ok":true,"name":"n"} becomes {"name":"n","valid":true}; a reply that
// is not an object passes unchanged.
Json validation_result(Json reply) {
  if (!reply.is_object()) return reply;
  json_remove_key(reply, "type");
  json_remove_key(reply, "ok");
  reply["valid"] = true;  // in place when the reply has one, else last
  return reply;
}

asio::awaitable<Result<Json>> run_contract_validate(Json contract, std::optional<std::string> mode,
                                                    bool require_name, Clock* clock, AppAccess* access) {
  Result<AppSession> session = co_await connect_app(nullptr, clock, access);
  if (!session) co_return std::move(session).error();
  Result<Json> reply = co_await request_validate_contract(*session, std::move(contract), std::move(mode), require_name);
  if (!reply) co_return std::move(reply).error();
  co_return validation_result(std::move(reply).value());
}

namespace {

asio::awaitable<int> run_schema(ContractSchema schema) {
  Result<Json> found = co_await run_contract_schema(std::move(schema.mediaType));
  // schema answers in JSON only, its failures included.
  if (!found) co_return report_cli_error(found.error(), true);
  write_json_result(*found);
  co_return 0;
}

// The document is read before connecting, so an unreadable source fails without involving the app.
asio::awaitable<int> run_validate(ContractValidate validate) {
  Result<Json> document = read_json_document(validate.source);
  if (!document) co_return report_cli_error(document.error(), validate.json);
  Result<Json> verdict =
      co_await run_contract_validate(std::move(document).value(), std::move(validate.mode), validate.requireName);
  // A rejected contract arrives here as an error too, just like a failed connection.
  if (!verdict) co_return report_cli_error(verdict.error(), validate.json);
  // The same document with or without --json: the flag shapes only a failure.
  write_json_result(*verdict);
  co_return 0;
}

}  // namespace

// A third alternative in the variant would need its own branch, or std::get throws.
asio::awaitable<int> run_contract_command(ContractCommand command) {
  if (auto* schema = std::get_if<ContractSchema>(&command)) co_return co_await run_schema(std::move(*schema));
  co_return co_await run_validate(std::move(std::get<ContractValidate>(command)));
}

}  // namespace vellamora
