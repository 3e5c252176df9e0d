/*
 * Pins down how the preset and contract tools read their arguments, using tables of JSON texts fed
 * to the readers. The cases cover what is trimmed, what counts as not given, what is refused and
 * with which message, and which of several bad arguments is reported first. Where readers share a
 * rule, one loop runs the same value through each of them, so a change to a shared helper shows up
 * under every tool it affects.
 */
#include "mcp/preset_arguments.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellamora {
namespace {

// The parsed value is dereferenced unchecked, so each text must be valid JSON. Integers too wide
// for 64 bits must still parse, or the revision test could not reach the reader's own refusal.
Json args(const char* text) { return *parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat).value; }

// The leading space, the capital and the empty string all survive, since this filter is not
// cleaned up. The last case is an array that merely contains the word: arguments that are not an
// object give no filter.
TEST(PresetToolArguments, ListingFilterIsAnyStringAsSent) {
  struct Case {
    const char* arguments;
    std::optional<std::string> media;
  } cases[] = {
      {R"({"mediaType":"video"})", "video"}, {R"({"mediaType":" video"})", " video"},
      {R"({"mediaType":"Video"})", "Video"}, {R"({"mediaType":""})", ""},
      {R"({"mediaType":null})", std::nullopt}, {R"({"mediaType":3})", std::nullopt},
      {R"({})", std::nullopt},                 {R"(["mediaType"])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(list_presets_media_type(args(c.arguments)), c.media) << c.arguments;
}

TEST(PresetToolArguments, OptionalTextsAreTrimmedAndBlankIsNotGiven) {
  struct Case {
    const char* value;
    std::optional<std::string> read;
  } cases[] = {
      {R"(" video ")", "video"}, {R"("Video")", "Video"},   {R"("\u3000image\t")", "image"},
      {R"("a b")", "a b"},       {R"("")", std::nullopt},   {R"(" \t ")", std::nullopt},
      {"null", std::nullopt},    {"5", std::nullopt},       {"true", std::nullopt},
      {R"(["video"])", std::nullopt},
  };
  for (const Case& c : cases) {
    // The value is spliced in as raw JSON, which is why the strings in the table carry their own
    // quotes.
    const std::string media = std::string(R"({"idOrName":"Web","mediaType":)") + c.value + "}";
    Result<PresetLookupArguments> lookup = preset_lookup_arguments(args(media.c_str()));
    // An ASSERT rather than an EXPECT, because the next line dereferences the result and must not
    // run on a failed one.
    ASSERT_TRUE(lookup) << c.value;
    EXPECT_EQ(lookup->mediaType, c.read) << c.value;
    Result<UpdatePresetArguments> update = update_preset_arguments(args(media.c_str()));
    ASSERT_TRUE(update) << c.value;
    EXPECT_EQ(update->mediaType, c.read) << c.value;

    const std::string mode = std::string(R"({"mode":)") + c.value + "}";
    EXPECT_EQ(validate_contract_arguments(args(mode.c_str()))->mode, c.read) << c.value;
    const std::string conflict = std::string(R"({"onConflict":)") + c.value + "}";
    EXPECT_EQ(create_preset_arguments(args(conflict.c_str())).onConflict, c.read) << c.value;
  }
}

// Each input has no usable idOrName: absent, blank, a number, null, or arguments that are a bare
// string. Some also carry a mediaType that is odd or of the wrong kind, and the error must still
// be about idOrName.
TEST(PresetToolArguments, IdOrNameIsRequiredAndComesFirst) {
  for (const char* arguments : {R"({"mediaType":"Video"})", R"({"idOrName":"  ","mediaType":5})",
                                R"({"idOrName":7,"mediaType":"video"})", R"({"idOrName":null})", R"("Web")"}) {
    Result<PresetLookupArguments> lookup = preset_lookup_arguments(args(arguments));
    Result<UpdatePresetArguments> update = update_preset_arguments(args(arguments));
    Result<SetDefaultPresetArguments> default_ = set_default_preset_arguments(args(arguments));
    // One loop checks the three errors, since the readers must agree on message, code word and
    // exit code. The pointers refer into the results above, which outlive the loop.
    for (const CliError* error : {&lookup.error(), &update.error(), &default_.error()}) {
      EXPECT_EQ(error->message, "Give idOrName.") << arguments;
      EXPECT_EQ(error->code_word(), "usage");
      EXPECT_EQ(error->exit_code, 2);
    }
  }
  // Only the ends are trimmed; the two spaces inside the name remain.
  Result<PresetLookupArguments> trimmed = preset_lookup_arguments(args(R"({"idOrName":"  My  Web\n"})"));
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->idOrName, "My  Web");
}

// Here a blank or wrongly typed mediaType is an error, whereas the lookup and update readers take
// the same values as not given.
TEST(PresetToolArguments, DefaultNeedsAMediaTypeText) {
  for (const char* arguments : {R"({"idOrName":"Web"})", R"({"idOrName":"Web","mediaType":""})",
                                R"({"idOrName":"Web","mediaType":5})", R"({"idOrName":"Web","mediaType":null})"}) {
    Result<SetDefaultPresetArguments> read = set_default_preset_arguments(args(arguments));
    ASSERT_FALSE(read) << arguments;
    EXPECT_EQ(read.error().message, "Give mediaType.");
    EXPECT_EQ(read.error().code_word(), "usage");
  }
  // Another case of the word is the operation's to refuse.
  Result<SetDefaultPresetArguments> read = set_default_preset_arguments(args(R"({"idOrName":" standard ","mediaType":" IMAGE "})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->idOrName, "standard");
  EXPECT_EQ(read->mediaType, "IMAGE");
}

// What counts is the number's value, not its spelling: 7.0 reads as 7, 1e2 as 100 and -0 as 0. The
// largest 64-bit value, 18446744073709551615, is accepted and the next integer is refused. 1e19 is
// refused although it is below that limit. Quoted digits are not converted.
TEST(PresetToolArguments, RevisionAsAWholeNumber) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> revision;
    bool refused = false;
  } cases[] = {
      {"0", 0u},
      {"7", 7u},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"null", std::nullopt},
      {"18446744073709551616", std::nullopt, true},
      {"-1", std::nullopt, true},
      {"7.0", 7u},
      {"1e2", 100u},
      {"-0", 0u},
      {"7.5", std::nullopt, true},
      {"1e19", std::nullopt, true},
      {"-1.0", std::nullopt, true},
      {R"("7")", std::nullopt, true},
      {"true", std::nullopt, true},
      {"[7]", std::nullopt, true},
      {"{}", std::nullopt, true},
  };
  for (const Case& c : cases) {
    const std::string arguments = std::string(R"({"idOrName":"Web","ifRevision":)") + c.value + "}";
    Result<UpdatePresetArguments> read = update_preset_arguments(args(arguments.c_str()));
    if (c.refused) {
      ASSERT_FALSE(read) << c.value;
      EXPECT_EQ(read.error().message, "ifRevision must be a non-negative integer.") << c.value;
      EXPECT_EQ(read.error().code_word(), "usage");
      EXPECT_EQ(read.error().exit_code, 2);
    } else {
      ASSERT_TRUE(read) << c.value;
      // For null this compares two empty optionals, so a reader that returned 0 instead would
      // fail.
      EXPECT_EQ(read->ifRevision, c.revision) << c.value;
    }
  }
}

// Nothing is coerced: 0, 1 and the quoted words are refused just like arrays and objects. Null is
// the one value besides true and false that passes, and it reads as false.
TEST(PresetToolArguments, FlagsAreTrueFalseOrNotGiven) {
  for (const char* value : {R"("true")", "0", "1", "[]", "{}", R"("false")"}) {
    const std::string update = std::string(R"({"idOrName":"Web","replace":)") + value + "}";
    Result<UpdatePresetArguments> updated = update_preset_arguments(args(update.c_str()));
    ASSERT_FALSE(updated) << value;
    EXPECT_EQ(updated.error().message, "replace must be true or false.") << value;
    EXPECT_EQ(updated.error().code_word(), "usage");
    const std::string validate = std::string(R"({"requireName":)") + value + "}";
    Result<ValidateContractArguments> validated = validate_contract_arguments(args(validate.c_str()));
    ASSERT_FALSE(validated) << value;
    EXPECT_EQ(validated.error().message, "requireName must be true or false.") << value;
    EXPECT_EQ(validated.error().code_word(), "usage");
  }
  const struct {
    const char* value;
    bool read;
  } accepted[] = {{"null", false}, {"false", false}, {"true", true}};
  for (const auto& c : accepted) {
    const std::string update = std::string(R"({"idOrName":"Web","replace":)") + c.value + "}";
    EXPECT_EQ(update_preset_arguments(args(update.c_str()))->replace, c.read) << c.value;
    const std::string validate = std::string(R"({"requireName":)") + c.value + "}";
    EXPECT_EQ(validate_contract_arguments(args(validate.c_str()))->requireName, c.read) << c.value;
  }
}

// The media-type word is the operation's to check, after every argument here.
TEST(PresetToolArguments, UpdateRefusesInReadingOrder) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {R"({"replace":"true","ifRevision":"x"})", "Give idOrName."},
      {R"({"idOrName":"Web","replace":1,"ifRevision":-1})", "replace must be true or false."},
      {R"({"idOrName":"Web","ifRevision":"7","replace":"true"})", "replace must be true or false."},
      {R"({"idOrName":"Web","mediaType":"Video","ifRevision":7.5})", "ifRevision must be a non-negative integer."},
  };
  // The third case puts ifRevision ahead of replace in the JSON, yet replace is reported, so the
  // order is the reader's and not the sender's. In the last case "Video" goes by without complaint
  // and the revision is the first thing refused.
  for (const Case& c : cases) {
    Result<UpdatePresetArguments> read = update_preset_arguments(args(c.arguments));
    ASSERT_FALSE(read) << c.arguments;
    EXPECT_EQ(read.error().message, c.message) << c.arguments;
  }
}

// A contract or patch can be any JSON value. The second one is a string that holds JSON text, and
// it must come out as that string, not parsed into an object.
TEST(PresetToolArguments, DocumentsPassUnchangedAndAbsentIsNull) {
  for (const char* value : {R"({"b":1,"a":2})", R"("{\"a\":1}")", "[1,2]", "3", "false", "null"}) {
    // The expected value takes the same route through the parser, so the compact texts differ only
    // if a reader altered the document.
    const Json expected = args(value);
    const std::string contract = std::string(R"({"contract":)") + value + "}";
    EXPECT_EQ(json_compact(create_preset_arguments(args(contract.c_str())).contract), json_compact(expected));
    EXPECT_EQ(json_compact(validate_contract_arguments(args(contract.c_str()))->contract), json_compact(expected));
    const std::string patch = std::string(R"({"idOrName":"Web","patch":)") + value + "}";
    EXPECT_EQ(json_compact(update_preset_arguments(args(patch.c_str()))->patch), json_compact(expected));
  }
  // Arguments that are an empty array or null behave like an empty object: validation succeeds
  // with its defaults instead of failing.
  for (const char* nothing : {"{}", "[]", "null"}) {
    EXPECT_TRUE(create_preset_arguments(args(nothing)).contract.is_null());
    Result<ValidateContractArguments> read = validate_contract_arguments(args(nothing));
    ASSERT_TRUE(read) << nothing;
    EXPECT_TRUE(read->contract.is_null());
    EXPECT_FALSE(read->mode);
    EXPECT_FALSE(read->requireName);
  }
  // Kept out of the loop because an update without idOrName is refused before the patch is looked
  // at.
  EXPECT_TRUE(update_preset_arguments(args(R"({"idOrName":"Web"})"))->patch.is_null());
}

}  // namespace
}  // namespace vellamora
