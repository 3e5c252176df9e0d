/*
 * Checks, without a running app, how a validation reply becomes the shown verdict and how a schema
 * is looked up in the settings, comparing JSON as compact text so that member order counts too.
 */
#include "contract/contract.h"

#include <gtest/gtest.h>

namespace vellamora {
namespace {

TEST(ValidationResult, TypeAndOkOutValidTrue) {
  // The expected order shows that the last member fills a removed one's gap: taking "type" from
  // type, ok, contract, warnings gives warnings, ok, contract, and taking "ok" then gives
  // warnings, contract.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"validated","ok":true,"contract":{"a":1}})", R"({"contract":{"a":1},"valid":true})"},
      {R"({"type":"validated","ok":true,"contract":{},"warnings":[]})",
       R"({"warnings":[],"contract":{},"valid":true})"},
      {R"({"type":"validated","ok":false})", R"({"valid":true})"},
      {R"({"valid":false,"type":"validated","ok":true,"x":1})", R"({"valid":true,"x":1})"},
      {R"({"contract":1})", R"({"contract":1,"valid":true})"},
      {R"({})", R"({"valid":true})"},
      {R"([1,"ok"])", R"([1,"ok"])"},
      {R"("text")", R"("text")"},
  };
  for (const auto& [reply, shown] : cases) {
    EXPECT_EQ(json_compact(validation_result(Json::parse(reply))), shown) << reply;
  }
}

TEST(ContractSchemaFrom, TheStoredValueOrNotSynced) {
  Settings settings;
  EXPECT_EQ(contract_schema_from(settings, "video").error().message, "Vellamora has not synced its contract schemas yet.");
  settings.contractSchemas = Json::parse(R"({"video":{"type":"object"},"image":null})");
  EXPECT_EQ(json_compact(*contract_schema_from(settings, "video")), R"({"type":"object"})");
  // A stored null is a found value, unlike the absent "audio".
  EXPECT_TRUE(contract_schema_from(settings, "image")->is_null());
  Result<Json> missing = contract_schema_from(settings, "audio");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code_word(), "appUnavailable");
  EXPECT_EQ(missing.error().exit_code, 4);
  // An array is no map of schemas, so even one that holds the media type's name gives an error.
  settings.contractSchemas = Json::parse(R"(["video"])");
  EXPECT_FALSE(contract_schema_from(settings, "video").ok());
}

}  // namespace
}  // namespace vellamora
