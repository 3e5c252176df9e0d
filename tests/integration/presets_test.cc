// The preset and contract operations as the MCP tools call them, with values the command line
// never passes (unchecked media-type words, null documents), against the stand-in app.

#include <functional>
#include <string>

#include "contract/contract.h"
#include "presets/presets.h"
#include "support.h"

namespace vellamora::testing {
namespace {

class PresetOperations : public AppLinkTest {};

TEST_F(PresetOperations, AWordOutsideTheMediaTypesIsRefusedBeforeTheApp) {
  // The app is made available on purpose: an operation that went looking for it could start it,
  // and the count of "start" events at the end would show that.
  let_command_line_start_app(Json::object());
  using Operation = std::function<asio::awaitable<Result<Json>>(std::string)>;
  // The lambdas bring four different signatures down to one, so each operation meets the same
  // words and must give the same refusal.
  const std::pair<const char*, Operation> operations[] = {
      {"get", [](std::string media) { return run_presets_get("Web", media); }},
      {"update", [](std::string media) { return run_presets_update("Web", Json::object(), media, false, 3); }},
      {"delete", [](std::string media) { return run_presets_delete("Web", media); }},
      {"default", [](std::string media) { return run_presets_default("Web", media); }},
  };
  for (const auto& [name, operation] : operations) {
    // Case and spaces count: "Video" and " audio" are refused, not folded or trimmed to a known
    // word.
    for (const char* word : {"Video", "IMAGE", " audio", ""}) {
      // Capturing loop variables by reference works because run() does not return before the
      // coroutine has ended or been destroyed with its runtime.
      run([&]() -> asio::awaitable<void> {
        Result<Json> refused = co_await operation(word);
        CO_ASSERT(!refused.ok());
        EXPECT_EQ(refused.error().message, "Unknown media type \"" + std::string(word) + "\". Use video, image, or audio.")
            << name;
        EXPECT_EQ(refused.error().code_word(), "usage");
      });
    }
  }
  EXPECT_EQ(count_events("start"), 0);
}

TEST_F(PresetOperations, RequestsCarryTheValuesAsGiven) {
  start_app({{"requests",
              {{"createPreset", {{"reply", {{"preset", {{"name", "A"}}}, {"warnings", Json::array()}, {"type", "created"}}}}},
               {"updatePreset", {{"reply", Json::array({1, 2})}}}}}});
  run([&]() -> asio::awaitable<void> {
    Result<Json> created = co_await run_presets_create(nullptr, std::nullopt);
    CO_ASSERT(created.ok());
    // The reply's "type" is dropped and the other keys keep their order.
    EXPECT_EQ(json_compact(*created), R"({"preset":{"name":"A"},"warnings":[]})");
    // Each value is one that could be altered on the way: spaces around the name, a patch that is
    // a JSON string and not an object, and the largest 64-bit revision, which a double or a signed
    // integer could not hold exactly.
    Result<Json> updated = co_await run_presets_update("  Web ", "{\"a\":1}", std::string("image"), true, UINT64_MAX);
    CO_ASSERT(updated.ok());
    // A reply that is no object has no "type" to drop and comes back unchanged.
    EXPECT_EQ(json_compact(*updated), "[1,2]");
  });
  std::vector<std::string> lines;
  for (const std::string& line : received_text()) {
    // The hello lines are left out, so only the requests are compared.
    if (line.find("\"hello\"") == std::string::npos) lines.push_back(line);
  }
  // Comparing text and not parsed values also pins down key order, the escaped quotes in the
  // patch, the digits of the revision, and null for an absent option.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"type":"createPreset","contract":null,"onConflict":null})",
                       R"({"type":"updatePreset","idOrName":"  Web ","patch":"{\"a\":1}","mediaType":"image",)"
                       R"("replace":true,"ifRevision":18446744073709551615})",
                   }));
  // One connection per request.
  EXPECT_TRUE(wait_for([this] { return count_events("closed") == 2; }));
}

TEST_F(PresetOperations, ContractValidationShapesTheReply) {
  start_app({{"requests",
              {{"validateContract",
                {{"reply", {{"type", "validation"}, {"ok", true}, {"contract", 1}, {"warnings", Json::array()}}}}}}}});
  run([&]() -> asio::awaitable<void> {
    Result<Json> verdict = co_await run_contract_validate(nullptr, std::nullopt, false);
    CO_ASSERT(verdict.ok());
    // "type" and "ok" are gone and "valid" carries the verdict at the end. The order fits removal
    // that fills each gap with the last key: "warnings" takes the place of "type", then "contract"
    // that of "ok".
    EXPECT_EQ(json_compact(*verdict), R"({"warnings":[],"contract":1,"valid":true})");
  });
  std::vector<std::string> lines = received_text();
  // The hello comes first and the request second, which makes lines[1] the request.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], R"({"type":"validateContract","contract":null,"mode":null,"requireName":false})");
}

}  // namespace
}  // namespace vellamora::testing
