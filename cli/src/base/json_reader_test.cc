#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/address_space.h"
#include "testing/colliding_keys.h"

namespace vellamora {
namespace {

// Equal values of the same kinds: unsigned, signed and float numbers are told apart, and
// object keys must come in the same order.
bool same_value(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      auto ia = a.begin();
      auto ib = b.begin();
      for (; ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !same_value(ia.value(), ib.value())) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_value(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::number_float: {
      double x = a.get<double>();
      double y = b.get<double>();
      return x == y && std::signbit(x) == std::signbit(y);
    }
    default:
      return a == b;
  }
}

// The checked skip takes exactly what read_value takes.
bool skips(const std::string& text, int max_depth = kJsonMaxDepth) {
  JsonTextReader reader(text);
  return reader.skip_value(0, max_depth) && reader.at_end();
}

// Both readers accept the text or both refuse it, and build the same value; the checked skip
// agrees. Returns whether the text was accepted.
bool expect_same_as_library(const std::string& text) {
  JsonParseOutcome library = parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat);
  std::optional<Json> fast = read_json_text(text);
  EXPECT_EQ(library.ok(), fast.has_value()) << "text: " << text << "\nlibrary: " << library.error;
  EXPECT_EQ(skips(text), fast.has_value()) << "text: " << text;
  if (fast && library.ok()) {
    EXPECT_TRUE(same_value(*library.value, *fast)) << "text: " << text;
  }
  return fast.has_value();
}

TEST(JsonReader, AgreesWithTheLibraryOnChosenTexts) {
  const char* texts[] = {
      "0", "-0", "1", "-1", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "1.0", "1e3", "1E+3", "1e-3", "-0.0", "2.5", "1e400", "-1e400", "1e-400",
      "4.9e-324", "01", "1.", ".5", "+1", "-", "1e", "1e+", "0x10", "123456789012345678901234567890",
      "true", "false", "null", "tru", "nul", "True", "\"\"", "\"a\\\"b\"", "\"\\u00e9\\u20AC\"",
      "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83dx\"", "\"\\ud83d\\u0041\"", "\"\\u0000\"",
      "\"\\x\"", "\"\\u12\"", "\"tab\there\"", "\"\x7f\"", "\"caf\xc3\xa9\"", "\"\xc3\"", "\"\xff\"",
      "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe0\x80\xaf\"", "\"\xf0\x9f\x98\x80\"", "[]", "{}",
      "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "{\"a\":1,\"a\":2,\"b\":3}", " \t\r\n[ 1 , 2 ] \n",
      "[1]x", "[1] [2]", "", "   ", "\xef\xbb\xbf{}", "{\"a\":[{\"b\":null}],\"c\":{}}", "[\"\\/\\b\\f\\n\\r\\t\"]",
      "[1 2]", "{\"a\":}", "[-]", "[--1]", "[1e5x]", "\"unterminated", "[\"a\"\"b\"]", "nullnull",
  };
  for (const char* text : texts) expect_same_as_library(text);
}

// Both readers: minus zero has no integer of its own, wherever it stands, and is written back
// as a float.
TEST(JsonReader, MinusZeroIsAFloat) {
  struct Case {
    const char* text;
    const char* compact;
  } cases[] = {
      {"-0", "-0.0"},
      {"-0.0", "-0.0"},
      {"0", "0"},
      {"-1", "-1"},
      {"[-0,0,-1,-0]", "[-0.0,0,-1,-0.0]"},
      {R"({"a":-0,"b":{"c":[ -0 ]},"d":0})", R"({"a":-0.0,"b":{"c":[-0.0]},"d":0})"},
  };
  for (const Case& c : cases) {
    std::optional<Json> fast = read_json_text(c.text);
    JsonParseOutcome library = parse_json(c.text, kJsonMaxDepth, WideIntegers::AsFloat);
    ASSERT_TRUE(fast.has_value()) << c.text;
    ASSERT_TRUE(library.ok()) << c.text;
    EXPECT_EQ(json_compact(*fast), c.compact) << c.text;
    EXPECT_EQ(json_compact(*library.value), c.compact) << c.text;
    EXPECT_TRUE(same_value(*library.value, *fast)) << c.text;
  }
  Json zero = *read_json_text("-0");
  ASSERT_TRUE(zero.is_number_float());
  EXPECT_TRUE(std::signbit(zero.get<double>()));
  EXPECT_FALSE(zero.is_number_integer());
  EXPECT_TRUE((*read_json_text("-1")).is_number_integer());
  EXPECT_TRUE((*read_json_text("0")).is_number_unsigned());
}

TEST(JsonReader, DuplicateKeysInLargeObjectsKeepFirstPlaceAndLastValue) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
  text += "\"end\":true}";
  expect_same_as_library(text);
  Json value = *read_json_text(text);
  EXPECT_EQ(value.size(), 26u);
  EXPECT_EQ(value.begin().key(), "k0");
  EXPECT_EQ(value["k0"], 25);
}

// Objects of many members, their keys drawn from a small pool so that most come again: the
// result must be what inserting them one by one into the library's ordered object gives, for
// plain keys and for keys that all share one hash value.
TEST(JsonReader, ObjectsOfManyMembersKeepEachKeysFirstPlaceAndLastValue) {
  const std::vector<std::string> colliding = testing::colliding_keys(400, 40);
#if defined(__GLIBCXX__) && SIZE_MAX == UINT64_MAX
  for (const std::string& key : colliding) {
    ASSERT_EQ(std::hash<std::string_view>{}(key), std::hash<std::string_view>{}(colliding[0]));
  }
#endif
  std::vector<std::string> plain;
  for (int i = 0; i < 400; ++i) plain.push_back("k" + std::to_string(i * 7919 % 1000));
  std::mt19937 rng(7);
  for (const std::vector<std::string>* pool : std::initializer_list<const std::vector<std::string>*>{&plain, &colliding}) {
    for (std::size_t members : {13, 14, 100, 1200}) {
      const std::size_t kinds = std::max<std::size_t>(members / 3, 2);
      std::string text = "{";
      Json expected = Json::object();
      for (std::size_t i = 0; i < members; ++i) {
        const std::string& key = (*pool)[rng() % kinds];
        if (i) text += ',';
        text += json_compact(Json(key)) + ":" + std::to_string(i);
        expected[key] = i;
      }
      text += "}";
      ASSERT_TRUE(expect_same_as_library(text)) << members;
      EXPECT_EQ(json_compact(*read_json_text(text)), json_compact(expected)) << members;
      EXPECT_EQ(json_compact(*parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat).value), json_compact(expected)) << members;
    }
  }
}

// A line of 20,000 keys that share one hash value, the first hundred given again at its end.
TEST(JsonReader, ALineOfCollidingKeys) {
  const std::vector<std::string> keys = testing::colliding_keys(20000, 64);
  std::string text = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) text += json_compact(Json(keys[i])) + ":" + std::to_string(i) + ",";
  for (std::size_t i = 0; i < 100; ++i) text += json_compact(Json(keys[i])) + ":\"again\",";
  text.back() = '}';
  for (const std::optional<Json>& value : {read_json_text(text), parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat).value}) {
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->size(), keys.size());
    std::size_t i = 0;
    for (const auto& [key, member] : value->items()) {
      ASSERT_EQ(key, keys[i]);
      ASSERT_EQ(member, i < 100 ? Json("again") : Json(i));
      ++i;
    }
  }
}

// Every value counts against the budget, containers too, keys not; one value past it fails
// the whole text, in the tree, in the checked skip and in the pull reader alike.
TEST(JsonReader, ValuesPastTheBudgetFail) {
  struct Case {
    const char* text;
    std::size_t values;
  };
  const Case cases[] = {
      {"7", 1},
      {"[]", 1},
      {"{}", 1},
      {R"({"a":1,"b":{"c":[]}})", 4},
      {R"([1,[2,{"a":null}],"s"])", 7},
      {R"({"a":1,"a":2,"a":3})", 4},
      {" [ true , false ,\n null ] ", 4},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(read_json_text(c.text, kJsonMaxDepth, c.values).has_value()) << c.text;
    EXPECT_FALSE(read_json_text(c.text, kJsonMaxDepth, c.values - 1).has_value()) << c.text;
    JsonTextReader enough(c.text, c.values);
    EXPECT_TRUE(enough.skip_value(0) && enough.at_end()) << c.text;
    JsonTextReader short_one(c.text, c.values - 1);
    EXPECT_FALSE(short_one.skip_value(0)) << c.text;
    JsonTextReader unchecked(c.text, c.values - 1);
    EXPECT_FALSE(unchecked.skip_value()) << c.text;
  }
  // A typed reader: an opening bracket taken with consume() is a value; a key is none, plain or
  // with escapes.
  for (const char* text : {R"({"n":[1,2]})", R"({"\u006e":[1,2]})", R"({"\n\"":[1,2]})"}) {
    auto typed = [text](std::size_t budget) {
      JsonTextReader r(text, budget);
      std::string_view key;
      std::string scratch;
      std::uint64_t a = 0, b = 0;
      return r.consume('{') && r.read_key(key, scratch) && r.consume(':') && r.consume('[') && r.read_unsigned(a) &&
             r.consume(',') && r.read_unsigned(b) && r.consume(']') && r.consume('}') && r.at_end();
    };
    EXPECT_TRUE(typed(4)) << text;
    EXPECT_FALSE(typed(3)) << text;
  }
  // The count the tree reader gives is every value it took.
  std::size_t taken = 0;
  ASSERT_TRUE(read_json_text(R"({"a":1,"b":{"c":[]}})", kJsonMaxDepth, kMaxLineValues, &taken));
  EXPECT_EQ(taken, 4u);
  // Past the budget the reader stands where the value that did not fit begins.
  JsonTextReader r("[1, 2, 3]", 3);
  EXPECT_FALSE(r.skip_value(0));
  EXPECT_EQ(r.offset(), 7u);
}

// Memory that runs out while the tree is built: the text reads as none, what was built is
// given back (a smaller tree then fits in what is left), and the process lives on.
TEST(JsonReaderDeathTest, MemoryRunningOutGivesNoneAndFreesWhatWasBuilt) {
  if (!testing::kCanCapAddressSpace) GTEST_SKIP() << "the address space cannot be capped here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto array_of_arrays = [](std::size_t n) {
    std::string text = "[";
    for (std::size_t i = 0; i < n; ++i) text += "[],";
    text.back() = ']';
    return text;
  };
  auto run = [&] {
    // Each "[]" takes some 64 bytes in the tree: about 250 MB, and under 80 MB.
    const std::string big = array_of_arrays(4000000);
    const std::string smaller = "{\"a\":" + array_of_arrays(600000) + ",\"b\":" + array_of_arrays(600000) + "}";
    if (!testing::cap_address_space(std::size_t{160} << 20)) std::exit(3);
    if (read_json_text(big).has_value()) std::exit(4);
    if (!read_json_text(smaller).has_value()) std::exit(5);
    std::exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST(JsonReader, NestingLimitCountsEveryContainer) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(read_json_text(nested(127)).has_value());
  EXPECT_FALSE(read_json_text(nested(128)).has_value());
  std::string mixed;
  for (int i = 0; i < 63; ++i) mixed += "{\"a\":[";
  std::string closing;
  for (int i = 0; i < 63; ++i) closing += "]}";
  EXPECT_TRUE(read_json_text(mixed + "1" + closing).has_value());         // 126 levels
  EXPECT_TRUE(read_json_text(mixed + "{}" + closing).has_value());        // 127
  EXPECT_FALSE(read_json_text(mixed + "{\"x\":[]}" + closing).has_value());  // 128
  EXPECT_TRUE(skips(nested(127)));
  EXPECT_FALSE(skips(nested(128)));
  EXPECT_TRUE(skips(mixed + "{}" + closing));
  EXPECT_FALSE(skips(mixed + "{\"x\":[]}" + closing));
  // The levels already entered around a value count too.
  const std::string levels_126 = nested(126);
  const std::string levels_127 = nested(127);
  JsonTextReader inner(levels_126);
  EXPECT_TRUE(inner.skip_value(1));
  JsonTextReader deeper(levels_127);
  EXPECT_FALSE(deeper.skip_value(1));
}

TEST(JsonReader, SkipsValuesNestedToAnyDepth) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']') + " ";
  JsonTextReader reader(deep);
  EXPECT_TRUE(reader.skip_value());
  EXPECT_TRUE(reader.at_end());
  const char* bad[] = {"[1,]", "{\"a\"}", "[", "{\"a\":1 \"b\":2}", "\"\xff\"", "[1e]", "{,}"};
  for (const char* text : bad) {
    JsonTextReader r(text);
    EXPECT_FALSE(r.skip_value() && r.at_end()) << text;
  }
  JsonTextReader good(R"({"a":[1,-2.5e3,"x\n",{"b":null,"c":[true,false]}],"d":{}} tail)");
  EXPECT_TRUE(good.skip_value());
  EXPECT_EQ(good.peek(), 't');
}

TEST(JsonReader, ReadsUnsignedIntegersOnly) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t value;
  };
  const Case cases[] = {{"0", true, 0},        {"3", true, 3},    {"18446744073709551615", true, UINT64_MAX},
                        {"18446744073709551616", false, 0},         {"-1", false, 0},
                        {"-0", false, 0},       {"1.0", false, 0}, {"1e3", false, 0},
                        {"\"3\"", false, 0},    {"2.5", false, 0}};
  for (const Case& c : cases) {
    JsonTextReader r(c.text);
    std::uint64_t v = 99;
    bool ok = r.read_unsigned(v) && r.at_end();
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Any number read_value takes, telling the unsigned integers apart as the tree does; a number
// read_value refuses fails here too.
TEST(JsonReader, ReadsAnyNumberAndTellsUnsignedIntegers) {
  struct Case {
    const char* text;
    bool ok;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"0", true, 0},        {"42", true, 42},         {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", true, std::nullopt},     {"-1", true, std::nullopt},
      {"-0", true, std::nullopt},                       {"42.0", true, std::nullopt},
      {"1e2", true, std::nullopt},                      {"1e400", false, std::nullopt},
      {"-1e400", false, std::nullopt},                  {"1e-400", true, std::nullopt},
      {"1.5", true, std::nullopt},
      {"01", false, std::nullopt},                      {"-", false, std::nullopt},
      {"1.", false, std::nullopt},
  };
  for (const Case& c : cases) {
    JsonTextReader r(c.text);
    std::optional<std::uint64_t> v = 7;
    bool ok = r.read_any_number(v) && r.at_end();
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(ok, read_json_text(c.text).has_value()) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  std::string huge = "1" + std::string(400, '0');
  JsonTextReader r(huge);
  std::optional<std::uint64_t> v;
  EXPECT_FALSE(r.read_any_number(v));
  EXPECT_FALSE(skips(huge));
}

TEST(JsonReader, ReadsKeysWithAndWithoutEscapes) {
  std::string scratch;
  for (const char* text : {"\"type\":", "\"ty\\u0070e\":", "  \"type\"  :"}) {
    JsonTextReader r(text);
    std::string_view key;
    EXPECT_TRUE(r.read_key(key, scratch)) << text;
    EXPECT_EQ(key, "type") << text;
    EXPECT_TRUE(r.consume(':'));
  }
  for (const char* text : {"type", "\"ty\\xpe\"", "\"\xff\"", "\"open"}) {
    JsonTextReader r(text);
    std::string_view key;
    EXPECT_FALSE(r.read_key(key, scratch)) << text;
  }
}

// Strings are copied a block of sixteen bytes at a time around their escapes, so every
// escape, raw character and fault is tried at every place in a block, with the text ending
// right after the string or going on.
TEST(JsonReader, DecodesEscapesAtEveryPlaceInABlock) {
  const char* pieces[] = {"\\n",         "\\\\",   "\\\"",    "\\/",       "\\u00e9", "\\u20AC",
                          "\\ud83d\\ude00", "\xc3\xa9", "\xf0\x9f\x98\x80", "\\u0000", "\\x",      "\\u12",
                          "\\ud83d",       "\\ude00",  "\x01",      "\xff",       "\xc3",     "\\"};
  for (const char* piece : pieces) {
    for (std::size_t before = 0; before <= 33; ++before) {
      for (std::size_t after : {0, 1, 7, 15, 16, 17, 40}) {
        std::string text = "\"" + std::string(before, 'a') + piece + std::string(after, 'b') + "\"";
        expect_same_as_library(text);
        expect_same_as_library("[" + text + ",1]");
        expect_same_as_library("{" + text + ":" + text + "}");
        // Cut short: the string never ends.
        expect_same_as_library(text.substr(0, text.size() - 1));
        if (HasFailure()) return;
      }
    }
  }
}

// Arrays of every length from empty to well past the elements gathered before the rest is read
// in place, nested in each other and in objects, and broken at the end.
TEST(JsonReader, ReadsShortAndLongArrays) {
  for (int n = 0; n <= 40; ++n) {
    std::string flat = "[";
    std::string nested = "[";
    for (int i = 0; i < n; ++i) {
      if (i) {
        flat += ',';
        nested += ',';
      }
      flat += i % 3 == 0 ? std::to_string(i) : i % 3 == 1 ? "\"s" + std::to_string(i) + "\"" : "[" + std::to_string(i) + "]";
      nested += "{\"k\":" + flat + "]}";
    }
    flat += "]";
    nested += "]";
    expect_same_as_library(flat);
    expect_same_as_library(nested);
    expect_same_as_library("[" + flat + "," + nested + "," + flat + "]");
    expect_same_as_library(flat.substr(0, flat.size() - 1));
    expect_same_as_library(nested.substr(0, nested.size() - 1) + ",]");
    if (HasFailure()) return;
  }
}

// Long strings with escapes throughout, as in lists of Windows paths: the decoding buffer grows
// and is given back without losing a byte.
TEST(JsonReader, DecodesLongStringsWithEscapes) {
  for (std::size_t count : {100, 5000, 300000}) {
    std::string text = "[\"";
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
      text += "C:\\\\dir" + std::to_string(i) + "\\u00e9";
      expected += "C:\\dir" + std::to_string(i) + "\xc3\xa9";
    }
    text += "\",\"after\"]";
    std::optional<Json> value = read_json_text(text);
    ASSERT_TRUE(value.has_value()) << count;
    EXPECT_TRUE(*value == Json::array({expected, "after"})) << count;
  }
}

// Random documents and random damage to them: the fast reader must agree with the library
// on every one.
TEST(JsonReader, AgreesWithTheLibraryOnRandomTexts) {
  std::mt19937 rng(20240501);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* atoms[] = {"0",      "-0",    "7",        "-12",       "3.25",  "1e2",   "-4E-2",  "18446744073709551615",
                         "99999999999999999999", "true", "false", "null", "\"\"", "\"a b\"", "\"\\u00fc\\n\"",
                         "\"\xc3\xa9\"", "\"\\ud834\\udd1e\""};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    int kind = depth > 6 ? 0 : pick(4);
    if (kind == 0 || kind == 1) return atoms[pick(static_cast<int>(std::size(atoms)))];
    int n = pick(5);
    std::string out(1, kind == 2 ? '[' : '{');
    for (int i = 0; i < n; ++i) {
      if (i) out += pick(8) == 0 ? " , " : ",";
      if (kind == 3) out += "\"k" + std::to_string(pick(4)) + "\":";
      out += value(depth + 1);
    }
    out += kind == 2 ? ']' : '}';
    return out;
  };
  const char noise[] = {'{', '}', '[', ']', ',', ':', '"', '\\', ' ', '\n', '-', '.', 'e', '0', '1', 'u', '\x01', '\xc3', '\xff'};
  int accepted = 0;
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = value(0);
    int damage = pick(3);
    for (int d = 0; d < damage && !text.empty(); ++d) {
      std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
      switch (pick(3)) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, noise[pick(static_cast<int>(sizeof noise))]); break;
        default: text[at] = noise[pick(static_cast<int>(sizeof noise))]; break;
      }
    }
    (expect_same_as_library(text) ? accepted : refused)++;
    if (HasFailure()) return;
  }
  // Both outcomes must be well represented for the comparison to mean anything.
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace vellamora
