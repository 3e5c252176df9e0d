/*
 * Runs the argument readers on small JSON texts and compares what comes back with the expected
 * value or the exact refusal. The tables pair an input with its outcome, and an empty expectation
 * selects the branch that checks the error. A refusal is checked by message, code word and exit
 * code together, since callers see all of these.
 */
#include "mcp/system_tool_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/paths.h"
#include "testing/json.h"

namespace vellamora {
namespace {

using testing::parse_or_fail;

TEST(OptionalIntegerArgument, NothingGivenIsNone) {
  // Key lookup is case-sensitive, so "Limit" does not count as "limit". Arguments that are a list,
  // a string, a number or null have no such key and give none as well, not an error.
  for (const char* arguments : {R"({})", R"({"limit":null})", R"({"Limit":5})", R"([{"limit":5}])", R"("limit")",
                                R"(5)", R"(null)"}) {
    Result<std::optional<std::uint64_t>> got = optional_integer_argument(parse_or_fail(arguments), "limit", 1);
    ASSERT_TRUE(got) << arguments;
    EXPECT_EQ(*got, std::nullopt) << arguments;
  }
}

TEST(OptionalIntegerArgument, CountsAndRefusalsByMinimum) {
  // Each value is read twice, with minimum 1 as "limit" and minimum 0 as "tail", so the zero
  // spellings "0", "-0", "-0.0" and "0.0" split: refused for one, 0 for the other. 1e19 is below
  // 2^64 yet refused by both, because a number written as a float is accepted only up to 2^53 - 1.
  struct Case {
    const char* value;
    std::optional<std::uint64_t> limit;  // minimum 1; none: refused
    std::optional<std::uint64_t> tail;   // minimum 0
  } cases[] = {
      {"1", 1, 1},
      {"0", std::nullopt, 0},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"-0", std::nullopt, 0},
      {"-0.0", std::nullopt, 0},
      {"0.0", std::nullopt, 0},
      {"2.5", std::nullopt, std::nullopt},
      {"-1.0", std::nullopt, std::nullopt},
      {"10.0", 10, 10},
      {"1e2", 100, 100},
      {"1e19", std::nullopt, std::nullopt},
      {R"("5")", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
      {"false", std::nullopt, std::nullopt},
      {"[1]", std::nullopt, std::nullopt},
      {R"({"n":1})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The braced list needs both tuples to have one type: the literals decay to const char* and
    // both minimums are spelled as std::uint64_t.
    for (const auto& [key, minimum, want] : {std::tuple{"limit", std::uint64_t{1}, c.limit},
                                             std::tuple{"tail", std::uint64_t{0}, c.tail}}) {
      Json arguments = Json::object();
      arguments[key] = parse_or_fail(c.value);
      Result<std::optional<std::uint64_t>> got = optional_integer_argument(arguments, key, minimum);
      if (want) {
        ASSERT_TRUE(got) << key << " " << c.value;
        // *got is itself an optional, so this also fails when a given value was taken for none.
        EXPECT_EQ(*got, want) << key << " " << c.value;
      } else {
        // Has to stop the test here, since the next lines read the error, which exists only after
        // a failure.
        ASSERT_FALSE(got) << key << " " << c.value;
        EXPECT_EQ(got.error().message, std::string(key) + " must be an integer >= " + std::to_string(minimum) + ".");
        EXPECT_EQ(got.error().code_word(), "usage");
        EXPECT_EQ(got.error().exit_code, 2);
      }
    }
  }
}

TEST(InspectInputsArgument, StringItemsOfAListMadeAbsolute) {
  // Separator and base directory are asked of the platform, so the expected paths hold on any
  // system and from any working directory.
  const std::string sep(1, platform::preferred_separator());
  const std::string here = platform::absolutize_path("");
  // Repeated paths are kept, and items that are no strings are dropped without disturbing the
  // order. "~/d" is not expanded to a home directory: it becomes an entry named "~" below the
  // base.
  EXPECT_EQ(inspect_inputs_argument(parse_or_fail(R"({"inputs":["a.mov", 1, null, "a.mov", {"x":"b"}, ["c"], "~/d"]})")),
            (std::vector<std::string>{here + sep + "a.mov", here + sep + "a.mov", here + sep + "~" + sep + "d"}));
  // An empty string is still a string item, so it is resolved to the base directory and not
  // dropped.
  EXPECT_EQ(inspect_inputs_argument(parse_or_fail(R"({"inputs":[""]})")), std::vector<std::string>{here});
  // A lone string is not taken for a list of one, and a list without a single string gives the
  // same empty result as no list.
  for (const char* arguments : {R"({})", R"({"inputs":"a.mov"})", R"({"inputs":null})", R"({"inputs":{"a":"b"}})",
                                R"({"inputs":[1, true]})", R"(["a.mov"])", R"("a.mov")"}) {
    EXPECT_TRUE(inspect_inputs_argument(parse_or_fail(arguments)).empty()) << arguments;
  }
}

TEST(QueueActionArgument, TrimmedWordComparedExactly) {
  // In each row exactly one of action and message is set. The two messages come from different
  // steps: a missing, blank or non-string action stops in required_string_argument with "Give
  // action.", while any other text gets as far as the list of words. "paus" and "paused" show that
  // the whole word must match, not a prefix.
  struct Case {
    const char* arguments;
    const char* action;   // accepted as this word
    const char* message;  // else refused with this
  } cases[] = {
      {R"({"action":"pause"})", "pause", nullptr},
      {R"({"action":" resume\t"})", "resume", nullptr},
      {R"({"action":"\u3000clear\u00a0\n"})", "clear", nullptr},
      {R"({"action":"cancel","queue":"all"})", "cancel", nullptr},
      {R"({"action":"Pause"})", nullptr, "action must be one of pause, resume, clear, or cancel."},
      {R"({"action":"CANCEL"})", nullptr, "action must be one of pause, resume, clear, or cancel."},
      {R"({"action":"paused"})", nullptr, "action must be one of pause, resume, clear, or cancel."},
      {R"({"action":"cancel all"})", nullptr, "action must be one of pause, resume, clear, or cancel."},
      {R"({"action":"paus"})", nullptr, "action must be one of pause, resume, clear, or cancel."},
      {R"({"action":""})", nullptr, "Give action."},
      {R"({"action":" \u2003 "})", nullptr, "Give action."},
      {R"({"action":null})", nullptr, "Give action."},
      {R"({"action":1})", nullptr, "Give action."},
      {R"({"action":true})", nullptr, "Give action."},
      {R"({"action":["pause"]})", nullptr, "Give action."},
      {R"({"action":{"pause":true}})", nullptr, "Give action."},
      {R"({})", nullptr, "Give action."},
      {R"(["pause"])", nullptr, "Give action."},
  };
  for (const Case& c : cases) {
    Result<std::string> got = queue_action_argument(parse_or_fail(c.arguments));
    if (c.action) {
      ASSERT_TRUE(got) << c.arguments;
      EXPECT_EQ(*got, c.action);
    } else {
      ASSERT_FALSE(got) << c.arguments;
      EXPECT_EQ(got.error().message, c.message) << c.arguments;
      EXPECT_EQ(got.error().code_word(), "usage");
      EXPECT_EQ(got.error().exit_code, 2);
    }
  }
}

}  // namespace
}  // namespace vellamora
