/*
 * Checks the codes and exit codes of the error makers, the exact JSON text, and a result holding
 * either a value or an error.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace vellamora {
namespace {

TEST(CliError, MakersSetCodeAndExitCode) {
  EXPECT_EQ(usage_error("x").exit_code, 2);
  EXPECT_STREQ(usage_error("x").code, "usage");
  EXPECT_EQ(app_unavailable_error("y").exit_code, 4);
  EXPECT_STREQ(app_unavailable_error("y").code, "appUnavailable");
  CliError e = new_cli_error(3, "needsOutput", "z");
  EXPECT_EQ(e.exit_code, 3);
  EXPECT_EQ(e.message, "z");
}

TEST(CliError, JsonFormEscapesAndKeepsKeyOrder) {
  CliError e = new_cli_error(2, "usage", "a \"q\" \\ and\nline");
  // Compares the whole text, so a changed key order fails as surely as a missed escape.
  EXPECT_EQ(json_compact(cli_error_json(e)),
            R"({"status":"error","code":"usage","message":"a \"q\" \\ and\nline"})");
  EXPECT_EQ(json_compact(cli_error_json(usage_error(""))), R"({"status":"error","code":"usage","message":""})");
}

TEST(CliError, ResultCarriesValueOrError) {
  // Both lines rely on implicit conversion, which lets the grammars return a plain value or error.
  Result<int> good = 5;
  Result<int> bad = usage_error("no");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 5);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "no");
}

}  // namespace
}  // namespace vellamora
