/*
 * Pins how the app's JSON replies are sorted and turned into what the command line reports. One
 * table drives the general error reader and another the preset reader, which also understands a
 * list of field errors. Each row feeds reply text through parse and compares the flattened result
 * of described, so code, exit code and message are checked together. The remaining tests cover the
 * reply helpers around those readers.
 */
#include "client/app_errors.h"

#include <gtest/gtest.h>

namespace vellamora {
namespace {

// Dereferences the parse result unchecked, so each case text must be valid JSON within
// kJsonMaxDepth.
Json parse(const std::string& text) { return *parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat).value; }

// The message goes last, so an empty one still shows as a trailing space: "noMedia 2 ".
std::string described(const CliError& error) {
  return std::string(error.code) + " " + std::to_string(error.exit_code) + " " + error.message;
}

TEST(AppErrorReply, GeneralForm) {
  struct Case {
    const char* reply;
    const char* expected;
  };
  // A code must match exactly: a different case, a leading space, a number or an unlisted word all
  // give appUnavailable with exit code 4, while a text message is kept. An empty message is text
  // and stays empty; null, a number or no message gives the stock sentence.
  const Case cases[] = {
      {R"({"type":"error","code":"unknownPreset","message":"No preset named Tiny."})", "unknownPreset 2 No preset named Tiny."},
      {R"({"type":"error","code":"notReady","message":"m"})", "notReady 4 m"},
      {R"({"type":"error","code":"accessDenied","message":"m"})", "accessDenied 4 m"},
      {R"({"type":"error","code":"invalidRequest","message":"m"})", "invalidRequest 2 m"},
      {R"({"type":"error"})", "appUnavailable 4 Vellamora could not do this."},
      {R"({"type":"error","code":"UnknownPreset","message":"kept"})", "appUnavailable 4 kept"},
      {R"({"type":"error","code":" unknownPreset","message":"kept"})", "appUnavailable 4 kept"},
      {R"({"type":"error","code":3,"message":"kept"})", "appUnavailable 4 kept"},
      {R"({"type":"error","code":"presetDisallowedField","message":"m"})", "appUnavailable 4 m"},
      {R"({"type":"error","code":"noMedia","message":""})", "noMedia 2 "},
      {R"({"type":"error","code":"noMedia","message":null})", "noMedia 2 Vellamora could not do this."},
      {R"({"type":"error","code":"noMedia","message":5})", "noMedia 2 Vellamora could not do this."},
      {R"(["error"])", "appUnavailable 4 Vellamora could not do this."},
      {R"("error")", "appUnavailable 4 Vellamora could not do this."},
  };
  for (const Case& c : cases) EXPECT_EQ(described(app_error_from_reply(parse(c.reply))), c.expected) << c.reply;
}

TEST(AppErrorReply, EveryListedCodeKeepsItsExitCode) {
  // Walks the table itself, so a newly added code is covered without a new case here.
  for (const AppErrorCode& code : APP_ERROR_CODES) {
    Json reply = {{"type", "error"}, {"code", code.word}, {"message", "m"}};
    CliError error = app_error_from_reply(reply);
    EXPECT_STREQ(error.code, code.word);
    EXPECT_EQ(error.exit_code, code.exit_code);
  }
}

TEST(AppErrorReply, PresetAndContractForm) {
  struct Case {
    const char* reply;
    const char* expected;
  };
  // A non-empty errors array replaces the top-level message, its entries joined with "; ". A path
  // that is missing or not text becomes "/", but an empty one stays empty, hence ": m". With
  // entries, notReady turns into invalidContract while presetDisallowedField is kept; an empty
  // list or a non-array falls back to the general form.
  const Case cases[] = {
      {R"({"type":"error","code":"invalidContract","message":"hidden","errors":[{"path":"/a","message":"bad"},{"message":"worse"}]})",
       "invalidContract 2 /a: bad; /: worse"},
      {R"({"type":"error","code":"unknownPreset","message":"No such preset.","errors":[]})", "unknownPreset 2 No such preset."},
      {R"({"type":"error","code":"presetDisallowedField","message":"m","errors":[]})", "appUnavailable 4 m"},
      {R"({"type":"error","code":"presetDisallowedField","errors":[{"path":"/id","message":"read-only"}]})",
       "presetDisallowedField 2 /id: read-only"},
      {R"({"type":"error","code":"notReady","errors":[{}]})", "invalidContract 2 /: Invalid field"},
      {R"({"type":"error","errors":[{"path":"","message":"m"}]})", "invalidContract 2 : m"},
      {R"({"type":"error","errors":[7,{"path":1,"message":false}]})", "invalidContract 2 /: Invalid field; /: Invalid field"},
      {R"({"type":"error","code":"notReady","message":"Busy.","errors":{"path":"/a"}})", "notReady 4 Busy."},
  };
  for (const Case& c : cases) EXPECT_EQ(described(preset_error_from_reply(parse(c.reply))), c.expected) << c.reply;
}

TEST(AppErrorReply, StripReplyTypeMovesTheLastKeyIntoItsPlace) {
  struct Case {
    const char* reply;
    const char* expected;
  };
  // Key order is part of the expectation: with type first of four keys, warnings, the last, lands
  // in front. A type that is already last just goes, and objects inside an array are left alone.
  const Case cases[] = {
      {R"({"type":"presetSaved","preset":1,"replaced":false,"warnings":[]})", R"({"warnings":[],"preset":1,"replaced":false})"},
      {R"({"type":"x","mediaType":"video","presetName":"P"})", R"({"presetName":"P","mediaType":"video"})"},
      {R"({"type":"x"})", "{}"},
      {R"({"a":1,"type":"x"})", R"({"a":1})"},
      {R"({"a":1})", R"({"a":1})"},
      {R"([{"type":"x"}])", R"([{"type":"x"}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_compact(strip_reply_type(parse(c.reply))), c.expected) << c.reply;
}

TEST(AppErrorReply, OnlyLowerCaseErrorIsAnErrorReply) {
  EXPECT_TRUE(is_error_reply(parse(R"({"type":"error"})")));
  EXPECT_FALSE(is_error_reply(parse(R"({"type":"Error"})")));
  EXPECT_FALSE(is_error_reply(parse(R"({"type":"ERROR"})")));
  EXPECT_FALSE(is_error_reply(parse(R"({"code":"notReady"})")));
  EXPECT_FALSE(is_error_reply(parse(R"(["error"])")));
}

}  // namespace
}  // namespace vellamora
