/*
 * Pins down which texts parse_json accepts, the value or error text it returns, how json_compact
 * and json_pretty write a tree, and what json_remove_key does to member order. Many parsing tests
 * check their result through json_compact, so a change in the writer can fail them too.
 * WideIntegers matters just for integers beyond 64 bits, and NumbersOutOfRange is where both of
 * its modes are compared. The tests share no state and can run in any order.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace vellamora {
namespace {

// Brackets always balance, so a refusal can come from depth alone: nested(3) is "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, NestingLimitIs127Levels) {
  EXPECT_TRUE(parse_json(nested(127), kJsonMaxDepth, WideIntegers::AsFloat).ok());
  auto deep = parse_json(nested(128), kJsonMaxDepth, WideIntegers::AsFloat);
  ASSERT_FALSE(deep.ok());
  // Column 128 is the 128th '[', so the error points at the first bracket past the limit, not at
  // the end of the text.
  EXPECT_EQ(deep.error, "nesting deeper than 127 levels at line 1 column 128");
  // Depth mixes arrays and objects.
  std::string mixed;
  // Each round enters two levels, an object and an array, so 64 rounds reach 128, one past the
  // limit, although neither kind alone exceeds 64.
  for (int i = 0; i < 64; ++i) mixed += "{\"a\":[";
  for (int i = 0; i < 64; ++i) mixed += "]}";
  EXPECT_FALSE(parse_json(mixed, kJsonMaxDepth, WideIntegers::AsFloat).ok());
  // A depth of 0 means no limit, not that containers are refused.
  EXPECT_TRUE(parse_json(nested(1000), 0, WideIntegers::AsFloat).ok());
}

// Every value counts, containers too, keys not; the error points at the first value past the
// budget, even when the text goes wrong after it.
TEST(JsonParse, ValuesPastTheBudget) {
  struct Case {
    std::string text;
    std::size_t values;
    std::string error;  // with one value fewer
  };
  // `values` is the smallest budget that accepts the text. In the second case the values start at
  // columns 1, 6, 12 and 17, so a budget of 3 fails at the "[" in column 17. A repeated key does
  // not give its earlier value back: the last case costs 4 although one member remains.
  const Case cases[] = {
      {"7", 1, "more than 0 values at line 1 column 1"},
      {R"({"a":1,"b":{"c":[]}})", 4, "more than 3 values at line 1 column 17"},
      {R"([1,[2,{"a":null}],"s"])", 7, "more than 6 values at line 1 column 19"},
      {"[\n  1,\n  2\n]", 3, "more than 2 values at line 3 column 3"},
      {R"({"a":1,"a":2,"a":3})", 4, "more than 3 values at line 1 column 18"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(parse_json(c.text, kJsonMaxDepth, WideIntegers::AsFloat, c.values).ok()) << c.text;
    JsonParseOutcome refused = parse_json(c.text, kJsonMaxDepth, WideIntegers::AsFloat, c.values - 1);
    ASSERT_FALSE(refused.ok()) << c.text;
    EXPECT_EQ(refused.error, c.error) << c.text;
  }
  // The array, 1 and 2 use up the budget, so the 3 in column 6 is reported before the parser gets
  // to the bad x in column 8.
  EXPECT_EQ(parse_json("[1,2,3,x]", kJsonMaxDepth, WideIntegers::AsFloat, 3).error,
            "more than 3 values at line 1 column 6");
}

TEST(JsonParse, ErrorsPointAtLineAndColumn) {
  struct Case {
    std::string text;
    std::string suffix;
  };
  // Text that ends too early is reported at its last character ("[1, 2" at column 6), and empty
  // text at column 1. The cases holding a NUL byte pass their length, since a plain literal would
  // be cut off at the NUL.
  const Case cases[] = {
      {"{\"a\": 1,\n  \"b\": x}", " at line 2 column 8"},
      {"[1, 2", " at line 1 column 6"},
      {"", " at line 1 column 1"},
      {"{}\n\n  {}", " at line 3 column 3"},
      {"[1]x", " at line 1 column 4"},
      {"\xEF\xBB\xBF{}", " at line 1 column 1"},
      {"\"bad \xFF utf8\"", " at line 1 column 6"},
      {std::string("98\0\x10", 4), " at line 1 column 3"},
      {std::string("[1,\0]", 5), " at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto outcome = parse_json(c.text, kJsonMaxDepth, WideIntegers::AsFloat);
    ASSERT_FALSE(outcome.ok()) << c.text;
    // Must stop the test when the error is too short: the unsigned subtraction below would wrap
    // and substr would throw.
    ASSERT_GE(outcome.error.size(), c.suffix.size());
    EXPECT_EQ(outcome.error.substr(outcome.error.size() - c.suffix.size()), c.suffix) << outcome.error;
    // The JSON library's own exception prefix must not leak into the message.
    EXPECT_EQ(outcome.error.find("json.exception"), std::string::npos) << outcome.error;
  }
}

TEST(JsonParse, WhitespaceAroundOneValueOnly) {
  EXPECT_TRUE(parse_json(" \t\r\n{} \r\n", kJsonMaxDepth, WideIntegers::AsFloat).ok());
  EXPECT_FALSE(parse_json("{} {}", kJsonMaxDepth, WideIntegers::AsFloat).ok());
  // A form feed is not JSON white space, though isspace counts it as such.
  EXPECT_FALSE(parse_json("{}\f", kJsonMaxDepth, WideIntegers::AsFloat).ok());
}

TEST(JsonParse, DuplicateKeyKeepsFirstPlaceAndLastValue) {
  auto outcome = parse_json(R"({"a":1,"b":2,"a":3})", kJsonMaxDepth, WideIntegers::AsFloat);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(json_compact(*outcome.value), R"({"a":3,"b":2})");
}

TEST(JsonParse, IntegersAreToldFromFloats) {
  struct Case {
    const char* text;
    bool integer;
    bool unsigned_integer;
  };
  // is_number_integer is true for signed and unsigned integers alike, so 3 sets both flags and -5
  // just the first. "-0" is a float because an integer would lose its sign.
  const Case cases[] = {{"3", true, true},    {"0", true, true},     {"-5", true, false},
                        {"3.0", false, false}, {"-0", false, false},  {"1e3", false, false},
                        {"-0.0", false, false}, {"18446744073709551615", true, true}};
  for (const auto& c : cases) {
    auto outcome = parse_json(c.text, kJsonMaxDepth, WideIntegers::AsFloat);
    ASSERT_TRUE(outcome.ok()) << c.text;
    EXPECT_EQ(outcome.value->is_number_integer(), c.integer) << c.text;
    EXPECT_EQ(json_is_unsigned_integer(*outcome.value), c.unsigned_integer) << c.text;
  }
  EXPECT_EQ(json_compact(*parse_json("3.0", kJsonMaxDepth, WideIntegers::AsFloat).value), "3.0");
  // Built in code rather than read, a signed zero is an integer.
  EXPECT_TRUE(Json(std::int64_t{0}).is_number_integer());
}

TEST(JsonParse, NumbersOutOfRange) {
  struct Case {
    std::string text;
    std::string as_float;  // the outcome when wide integers are floats: compact value or error
    std::string refused;   // the outcome when they are refused
  };
  const std::string wide = "123456789012345678901234567890";
  // Digits inside strings must not be taken for the offending number: in the case with `wide`
  // quoted first, the error is at column 51, where the bare number starts, not at column 18 inside
  // the string. 1e400 fails in both modes because no double holds it, while 1e-400 underflows to
  // 0.0 and is accepted.
  const Case cases[] = {
      {wide, "1.2345678901234568e+29", "number out of range at line 1 column 1"},
      {"-9223372036854775809", "-9.223372036854776e+18", "number out of range at line 1 column 1"},
      {"18446744073709551616", "1.8446744073709552e+19", "number out of range at line 1 column 1"},
      {"{\"a\": [1, \"x-1 2\", -5,\n  " + wide + "]}", R"({"a":[1,"x-1 2",-5,1.2345678901234568e+29]})",
       "number out of range at line 2 column 3"},
      {"[true, 1.5e300, \"" + wide + "\", " + wide + "]", R"([true,1.5e+300,")" + wide + R"(",1.2345678901234568e+29])",
       "number out of range at line 1 column 51"},
      {"[1e400]", "number out of range at line 1 column 2", "number out of range at line 1 column 2"},
      {"{\"n\":\n -1E+400}", "number out of range at line 2 column 2", "number out of range at line 2 column 2"},
      // An earlier fault is the one reported.
      {"[x, " + wide + "]", "syntax error", "syntax error"},
      // Within range, or written as a float: read as written.
      {"[18446744073709551615,-9223372036854775808]", "[18446744073709551615,-9223372036854775808]",
       "[18446744073709551615,-9223372036854775808]"},
      {wide + ".0", "1.2345678901234568e+29", "1.2345678901234568e+29"},
      {"1e-400", "0.0", "0.0"},
  };
  for (const Case& c : cases) {
    for (WideIntegers mode : {WideIntegers::AsFloat, WideIntegers::Refused}) {
      const std::string& expected = mode == WideIntegers::AsFloat ? c.as_float : c.refused;
      JsonParseOutcome outcome = parse_json(c.text, kJsonMaxDepth, mode);
      // No flag says which outcome is due: a wrong acceptance or refusal fails because a compact
      // value never matches an expected error, nor the reverse.
      if (outcome.ok()) {
        EXPECT_EQ(json_compact(*outcome.value), expected) << c.text;
      } else {
        // Compares just the start, since the "syntax error" entries leave out the rest of the
        // message.
        EXPECT_EQ(outcome.error.substr(0, expected.size()), expected) << c.text;
        EXPECT_EQ(outcome.error.find("json.exception"), std::string::npos) << outcome.error;
      }
    }
  }
}

TEST(JsonWrite, CompactAndPrettyForms) {
  // The raw literal leaves the escapes for the parser to decode. On writing, U+0001 is escaped
  // again, while 0x7f and é go out as raw bytes.
  auto value = *parse_json(R"({"s":"q\"b\\n\n\r\t\u0001\u007f/é","e":[],"o":{},"n":[1,{"k":null}]})", kJsonMaxDepth, WideIntegers::AsFloat).value;
  EXPECT_EQ(json_compact(value),
            "{\"s\":\"q\\\"b\\\\n\\n\\r\\t\\u0001\x7f/é\",\"e\":[],\"o\":{},\"n\":[1,{\"k\":null}]}");
  EXPECT_EQ(json_pretty(value),
            "{\n  \"s\": \"q\\\"b\\\\n\\n\\r\\t\\u0001\x7f/é\",\n  \"e\": [],\n  \"o\": {},\n"
            "  \"n\": [\n    1,\n    {\n      \"k\": null\n    }\n  ]\n}");
  // The literal is split because "\xFFb" would read b as another hex digit. The invalid byte is
  // accepted when the value is built and becomes U+FFFD on writing.
  Json bad = std::string("a\xFF" "b");
  EXPECT_EQ(json_compact(bad), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonRemoveKey, LastKeyMovesIntoThePlace) {
  auto value = *parse_json(R"({"type":"x","a":1,"b":2,"c":3})", kJsonMaxDepth, WideIntegers::AsFloat).value;
  EXPECT_TRUE(json_remove_key(value, "type"));
  // Removal does not keep member order: c, the last member, takes the first place that "type"
  // held, and a and b stay put. Removing b next moves nothing, as it is then last.
  EXPECT_EQ(json_compact(value), R"({"c":3,"a":1,"b":2})");
  EXPECT_TRUE(json_remove_key(value, "b"));
  EXPECT_EQ(json_compact(value), R"({"c":3,"a":1})");
  EXPECT_FALSE(json_remove_key(value, "zz"));
  EXPECT_TRUE(json_remove_key(value, "a"));
  EXPECT_TRUE(json_remove_key(value, "c"));
  EXPECT_EQ(json_compact(value), "{}");
  Json array = Json::array();
  // A value that is not an object gives false, just like a missing key.
  EXPECT_FALSE(json_remove_key(array, "a"));
}

}  // namespace
}  // namespace vellamora
