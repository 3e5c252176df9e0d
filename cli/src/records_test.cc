/*
 * Exercises the readers and writers for settings, presets, preset outputs and watched folders:
 * what they accept, which defaults they fill in and what they write back. Settings can be read
 * from a parsed value or straight from text, and many tests send one input through both readers.
 * Small builders assemble a minimal valid document and paste extra members into it as text, so a
 * case shows only what it varies. Records come either as objects or as arrays of positional
 * fields, and both forms are covered. The two settings readers differ on repeated keys and on
 * nesting depth, which separate tests pin down.
 */
#include "records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/json.h"

namespace vellamora {
namespace {

Json parse(const std::string& text) { return testing::parse_or_fail(text); }

// Output fields have no defaults, so all five must be present; the cases below that rename one of
// them are rejected.
const char* kOutput =
    R"({"skipLargerOutputs":true,"preserveFolderStructure":false,"replaceOriginalFiles":false,)"
    R"("useHardwareAcceleration":true,"reachTargetSizesWithoutAcceleration":false})";

// The extra members land right after the output object, so they must be empty or start with a
// comma: `,"x":1` gives `{"presets":[],"output":{...},"x":1}`. "presets" and "output" are already
// there, so passing either again makes a repeated key.
std::string settings_with(const std::string& extra_members) {
  return std::string(R"({"presets":[],"output":)") + kOutput + extra_members + "}";
}

// Settings read from a parsed value and from text must agree wherever both can say it.
void expect_settings_read(const std::string& text, bool ok) {
  // The value reader needs text that parses, so this helper suits well-formed JSON only. Malformed
  // text is tried on settings_from_text alone, further down.
  EXPECT_EQ(settings_from_value(parse(text)).ok(), ok) << "value: " << text;
  EXPECT_EQ(settings_from_text(text).ok(), ok) << "text: " << text;
}

TEST(Records, MinimalSettingsTakeTheirDefaults) {
  auto read = settings_from_value(parse(settings_with("")));
  ASSERT_TRUE(read.ok()) << read.error().message;
  const Settings& s = *read;
  EXPECT_TRUE(s.presets.empty());
  EXPECT_TRUE(s.defaultPresetIds.empty());
  EXPECT_TRUE(s.extensions.empty());
  EXPECT_TRUE(s.outputExtensions.empty());
  // The one switch here that is on when its key is missing; the lists and maps start empty and the
  // three optional fields stay unset.
  EXPECT_TRUE(s.showMenuBarIcon);
  EXPECT_FALSE(s.watchedFolders.has_value());
  EXPECT_FALSE(s.contractSchemas.has_value());
  EXPECT_FALSE(s.contractCapabilities.has_value());
  EXPECT_TRUE(s.output.skipLargerOutputs);
  EXPECT_TRUE(s.output.useHardwareAcceleration);
  EXPECT_FALSE(s.output.replaceOriginalFiles);

  auto from_text = settings_from_text(settings_with(""));
  ASSERT_TRUE(from_text.ok());
  EXPECT_EQ(*from_text, s);
  // Three elements are the shortest array form: presets, defaultPresetIds, output. Comparing with
  // the object form shows that missing trailing elements take the same defaults as missing keys.
  auto array_form = settings_from_text(std::string("[[],{},") + kOutput + "]");
  ASSERT_TRUE(array_form.ok());
  EXPECT_EQ(*array_form, s);
}

// A listing that may fall back to the app must tell "no list" from "an empty list".
TEST(Records, WatchedFoldersAbsentOrNullDifferFromEmpty) {
  struct Case {
    std::string text;
    // nullopt expects no list at all, while 0 expects a list that is present and empty. In the
    // array cases the list is the seventh element, after showMenuBarIcon.
    std::optional<std::size_t> folders;
  };
  const Case cases[] = {
      {settings_with(""), std::nullopt},
      {settings_with(R"(,"watchedFolders":null)"), std::nullopt},
      {settings_with(R"(,"watchedFolders":[])"), 0},
      {settings_with(R"(,"watchedFolders":[{"id":"w","path":"/a","isEnabled":true}])"), 1},
      {std::string("[[],{},") + kOutput + ",{},{},true,null]", std::nullopt},
      {std::string("[[],{},") + kOutput + ",{},{},true,[]]", 0},
  };
  for (const Case& c : cases) {
    auto from_value = settings_from_value(parse(c.text));
    auto from_text = settings_from_text(c.text);
    // Both results must hold a value before the loop below takes pointers into them, so this has
    // to stop the test rather than merely record a failure.
    ASSERT_TRUE(from_value.ok() && from_text.ok()) << c.text;
    for (const Settings* s : {&*from_value, &*from_text}) {
      // Stops on a mismatch because the size check dereferences watchedFolders whenever a count is
      // expected.
      ASSERT_EQ(s->watchedFolders.has_value(), c.folders.has_value()) << c.text;
      if (c.folders) {
        EXPECT_EQ(s->watchedFolders->size(), *c.folders) << c.text;
      }
    }
  }
}

TEST(Records, SettingsFieldRules) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Leaving out a field that has a default is fine, but writing null for it is an error. Only
  // watchedFolders, contractSchemas and contractCapabilities take null, and the two contract
  // fields also take any other JSON value. Nothing is converted: 0 is not a boolean for
  // showMenuBarIcon. Unknown keys are ignored whatever they hold. For the array forms, nine
  // elements pass and a tenth fails, while an output array needs its five elements.
  const Case cases[] = {
      {R"({"presets":[]})", false},
      {R"({"presets":[],"output":null})", false},
      {settings_with(R"(,"showMenuBarIcon":null)"), false},
      {settings_with(R"(,"defaultPresetIds":null)"), false},
      {settings_with(R"(,"extensions":null)"), false},
      {settings_with(R"(,"outputExtensions":null)"), false},
      {std::string(R"({"presets":null,"output":)") + kOutput + "}", false},
      {settings_with(R"(,"watchedFolders":null,"contractSchemas":null,"contractCapabilities":null)"), true},
      {settings_with(R"(,"contractSchemas":5,"contractCapabilities":[1,"x"])"), true},
      {settings_with(R"(,"defaultPresetIds":{"video":"v1","sound":"s1"})"), true},
      {settings_with(R"(,"defaultPresetIds":{"video":null})"), false},
      {settings_with(R"(,"defaultPresetIds":{"video":3})"), false},
      {settings_with(R"(,"extensions":{"video":["mp4","mov"]},"outputExtensions":{"image":[]})"), true},
      {settings_with(R"(,"extensions":{"video":["mp4",1]})"), false},
      {settings_with(R"(,"showMenuBarIcon":0)"), false},
      {settings_with(R"(,"unknown":{"deep":[1,2,{"x":null}]})"), true},
      {settings_with(R"(,"watchedFolders":[{"id":"w","path":"/a","isEnabled":true}])"), true},
      {settings_with(R"(,"watchedFolders":[{"id":"w","path":"/a"}])"), false},
      // Field names are matched exactly.
      {R"({"presets":[],"output":{"skipLargerOutputs":true,"preserveFolderStructure":false,)"
       R"("replaceOriginalFiles":false,"hardwareAcceleration":true,"reachTargetSizesWithoutAcceleration":false}})",
       false},
      {R"({"presets":[],"output":{"SkipLargerOutputs":true,"preserveFolderStructure":false,)"
       R"("replaceOriginalFiles":false,"useHardwareAcceleration":true,"reachTargetSizesWithoutAcceleration":false}})",
       false},
      // Array forms: 3 to 9 elements.
      {std::string("[[],{},") + kOutput + "]", true},
      {std::string("[[],{}]"), false},
      {std::string("[[],{},") + kOutput + ",{},{},true,null,null,null]", true},
      {std::string("[[],{},") + kOutput + ",{},{},true,null,null,null,1]", false},
      {std::string("[[],null,") + kOutput + "]", false},
      {"[[],{},[true,false,false,true,false]]", true},
      {"[[],{},[true,false,false,true]]", false},
      {"null", false},
      {"5", false},
  };
  for (const Case& c : cases) expect_settings_read(c.text, c.ok);

  // defaultPresetIds is a map with free keys, not a record with fixed fields, so "sound" is kept
  // and can be looked up.
  auto sounds = settings_from_value(parse(settings_with(R"(,"defaultPresetIds":{"video":"v1","sound":"s1"})")));
  ASSERT_TRUE(sounds.ok());
  EXPECT_EQ(sounds->defaultPresetIds.at("sound"), "s1");
  // The contract fields are stored as raw JSON, so a bare number comes back as that number.
  auto five = settings_from_value(parse(settings_with(R"(,"contractSchemas":5)")));
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(*five->contractSchemas, Json(5));
}

// saveLocation is the only required member of a preset output, which makes this the smallest valid
// one.
const char* kPresetOutput = R"({"saveLocation":"sameFolder"})";

// Builds a preset with only its required members. The extra text follows the output object and, as
// with settings_with, must be empty or begin with a comma.
std::string preset_with(const std::string& extra) {
  return std::string(R"({"id":"p1","name":"Small","mediaType":"video","isDefault":false,"output":)") + kPresetOutput +
         extra + "}";
}

TEST(Records, PresetRevisionIsAnUnsignedIntegerOnly) {
  struct Case {
    const char* revision;
    bool ok;
    // Empty both for an accepted null and for rejected input; it is compared only when the read is
    // expected to succeed.
    std::optional<std::uint64_t> value;
  };
  // The spelling decides, not just the value: "1.0" and "1e3" are whole numbers yet fail for their
  // point or exponent, and "-0" fails for its sign. The range is the full 64 bits, so
  // 18446744073709551615 passes and the next integer up is an error instead of wrapping or turning
  // into a float.
  const Case cases[] = {
      {"3", true, 3},           {"0", true, 0},          {"18446744073709551615", true, UINT64_MAX},
      {"null", true, {}},       {"18446744073709551616", false, {}}, {"-1", false, {}},
      {"2.5", false, {}},       {"1.0", false, {}},      {"1e3", false, {}},
      {"-0", false, {}},        {"\"3\"", false, {}},
  };
  for (const Case& c : cases) {
    std::string text = preset_with(std::string(R"(,"revision":)") + c.revision);
    auto read = preset_from_value(parse(text));
    // A wrong outcome ends the test here, since the next check reads through the result.
    ASSERT_EQ(read.ok(), c.ok) << c.revision;
    if (c.ok) {
      EXPECT_EQ(read->revision, c.value);
    }
    // The same rule holds when the preset is read straight from snapshot text.
    EXPECT_EQ(settings_from_text(std::string(R"({"presets":[)") + text + R"(],"output":)" + kOutput + "}").ok(), c.ok)
        << c.revision;
  }
  auto none = preset_from_value(parse(preset_with("")));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->revision.has_value());
  EXPECT_EQ(preset_to_value(*none)["revision"], Json(nullptr));
}

TEST(Records, PresetSummaryAndContract) {
  auto plain = preset_from_value(parse(preset_with("")));
  ASSERT_TRUE(plain.ok());
  // A missing summary becomes an empty list, and the writer puts it out as [] rather than null.
  // Null itself is refused on input, and one item that is not a text fails the whole preset.
  EXPECT_TRUE(plain->summary.empty());
  EXPECT_EQ(preset_to_value(*plain)["summary"], Json::array());
  EXPECT_FALSE(preset_from_value(parse(preset_with(R"(,"summary":null)"))).ok());
  EXPECT_FALSE(preset_from_value(parse(preset_with(R"(,"summary":["a",1])"))).ok());

  // Null reads as no contract, so after reading it can't be told apart from a contract that was
  // never given.
  auto null_contract = preset_from_value(parse(preset_with(R"(,"contract":null)")));
  ASSERT_TRUE(null_contract.ok());
  EXPECT_FALSE(null_contract->contract.has_value());
  EXPECT_EQ(preset_to_value(*null_contract)["contract"], Json(nullptr));

  // The contract may be any JSON value, not just an object, and is written back as it was read.
  auto array_contract = preset_from_value(parse(preset_with(R"(,"contract":[1,"x"])")));
  ASSERT_TRUE(array_contract.ok());
  EXPECT_EQ(json_compact(preset_to_value(*array_contract)["contract"]), R"([1,"x"])");
}

TEST(Records, PresetWriterPutsEveryKeyInOrderAndReadsBack) {
  // The input keys are shuffled and include the unknown "extra" to show that output order is fixed
  // by the writer and that unknown keys are not carried over. Inside the contract the order
  // belongs to the stored value, so "b" stays ahead of "a". fileNameTemplate was not given and is
  // written as null.
  auto read = preset_from_value(parse(std::string(R"({"extra":1,"summary":["fast","small"],"contract":{"b":1,"a":2},)") +
                                      R"("output":{"filePrefix":"s-","saveLocation":"fixedFolder","saveFolder":"/out"},)"
                                      R"("revision":7,"isDefault":true,"mediaType":"image","name":"N","id":"I",)"
                                      R"("updatedAt":"2024-05-01"})"));
  ASSERT_TRUE(read.ok()) << read.error().message;
  Json written = preset_to_value(*read);
  EXPECT_EQ(json_compact(written),
            R"({"id":"I","name":"N","mediaType":"image","isDefault":true,"revision":7,"updatedAt":"2024-05-01",)"
            R"("output":{"saveLocation":"fixedFolder","saveFolder":"/out","fileNameTemplate":null,"filePrefix":"s-"},)"
            R"("summary":["fast","small"],"contract":{"b":1,"a":2}})");
  // Reading the written form works only because the reader takes null for the unset
  // fileNameTemplate; a writer that put null for filePrefix would break this round trip.
  auto again = preset_from_value(written);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *read);
}

TEST(Records, PresetOutputDefaults) {
  // Any text is accepted as saveLocation; this reader does not check it against a list of known
  // places.
  auto read = preset_output_from_value(parse(R"({"saveLocation":"anything"})"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(json_compact(preset_output_to_value(*read)),
            R"({"saveLocation":"anything","saveFolder":null,"fileNameTemplate":null,"filePrefix":""})");
  // filePrefix defaults to an empty text but refuses null, whereas saveFolder and fileNameTemplate
  // may be null. The array order is saveLocation, saveFolder, fileNameTemplate, filePrefix: the
  // first is required, and a fifth element is an error.
  EXPECT_FALSE(preset_output_from_value(parse(R"({"saveLocation":"x","filePrefix":null})")).ok());
  EXPECT_FALSE(preset_output_from_value(parse(R"({"saveFolder":"x"})")).ok());
  EXPECT_TRUE(preset_output_from_value(parse(R"(["x"])")).ok());
  EXPECT_TRUE(preset_output_from_value(parse(R"(["x",null,null,"p"])")).ok());
  EXPECT_FALSE(preset_output_from_value(parse(R"(["x",null,null,"p",1])")).ok());
}

TEST(Records, PresetArrayForm) {
  // The positions are id, name, mediaType, isDefault, revision, updatedAt, output, summary,
  // contract. Output is required and comes seventh, so the optional revision and updatedAt need
  // null placeholders before it.
  auto seven = preset_from_value(parse(R"(["i","n","video",true,null,null,["sameFolder"]])"));
  ASSERT_TRUE(seven.ok());
  EXPECT_EQ(seven->id, "i");
  EXPECT_TRUE(seven->isDefault);
  EXPECT_FALSE(seven->revision.has_value());
  EXPECT_FALSE(seven->updatedAt.has_value());
  EXPECT_TRUE(seven->summary.empty());
  EXPECT_FALSE(seven->contract.has_value());
  EXPECT_EQ(seven->output.saveLocation, "sameFolder");
  // Six elements stop short of output. The next case has ten, one more than there are fields.
  EXPECT_FALSE(preset_from_value(parse(R"(["i","n","video",true,null,null])")).ok());
  EXPECT_FALSE(preset_from_value(parse(R"(["i","n","video",true,null,null,["s"],[],null,1])")).ok());
}

TEST(Records, OneBadPresetFailsTheWholeList) {
  // The middle preset has no name and sits between two valid ones, so a reader that skipped bad
  // entries would still return a list of two.
  std::string list = std::string("[") + preset_with("") + R"(,{"id":"p2","mediaType":"video","isDefault":false,"output":)" +
                     kPresetOutput + "}," + preset_with("") + "]";
  EXPECT_FALSE(presets_from_value(parse(list)).ok());
  // The failure also passes up through the settings reader: no settings are returned with the bad
  // preset left out.
  EXPECT_FALSE(settings_from_value(parse(std::string(R"({"presets":)") + list + R"(,"output":)" + kOutput + "}")).ok());
}

TEST(Records, WatchedFolders) {
  auto bare = watched_folder_from_value(parse(R"({"id":"w1","path":"C:\\Videos","isEnabled":false})"));
  ASSERT_TRUE(bare.ok());
  // A missing presetIds and an empty object both give the default record, so callers see no
  // difference between them.
  EXPECT_EQ(bare->presetIds, WatchedFolderPresetIds{});
  auto empty_ids = watched_folder_from_value(parse(R"({"id":"w1","path":"p","isEnabled":true,"presetIds":{}})"));
  ASSERT_TRUE(empty_ids.ok());
  EXPECT_EQ(empty_ids->presetIds, WatchedFolderPresetIds{});
  auto some = watched_folder_from_value(parse(R"({"id":"w1","path":"p","isEnabled":true,"presetIds":{"image":"i9"}})"));
  ASSERT_TRUE(some.ok());
  EXPECT_EQ(some->presetIds.image, "i9");
  // An id that was not given is an empty text, not an unset optional, so code that uses it tests
  // for emptiness.
  EXPECT_EQ(some->presetIds.video, "");
  EXPECT_FALSE(watched_folder_from_value(parse(R"({"id":"w1","path":"p","isEnabled":true,"presetIds":null})")).ok());
  EXPECT_FALSE(
      watched_folder_from_value(parse(R"({"id":"w1","path":"p","isEnabled":true,"presetIds":{"video":null}})")).ok());
  // Every id is optional, so even an empty array is valid; four elements are too many.
  EXPECT_TRUE(watched_folder_preset_ids_from_value(parse("[]")).ok());
  EXPECT_FALSE(watched_folder_preset_ids_from_value(parse(R"(["a","b","c","d"])")).ok());
  // Array forms nest: a folder is id, path, isEnabled, presetIds, and the inner array starts with
  // the video id. That is how "a" ends up in presetIds.video.
  auto list = watched_folders_from_value(parse(R"([["w","p",true],["v","q",false,["a"]]])"));
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].presetIds.video, "a");
  // The list reader itself refuses null. Null meaning "no list" is a rule of the settings field,
  // so it does not apply here.
  EXPECT_FALSE(watched_folders_from_value(Json(nullptr)).ok());
}

TEST(Records, OutputSettingsWriterRenamesTheFourthField) {
  // The values follow the field order: skip larger, preserve structure, replace originals,
  // hardware acceleration, reach sizes without acceleration.
  OutputSettings settings{true, false, true, true, false};
  Json object = Json::object();
  object["first"] = 1;
  // The writer adds its fields to an object the caller already holds, so "first" must survive and
  // stay in front.
  write_output_settings_fields(settings, object);
  EXPECT_EQ(json_compact(object),
            R"({"first":1,"skipLargerOutputs":true,"preserveFolderStructure":false,"replaceOriginalFiles":true,)"
            R"("hardwareAcceleration":true,"reachTargetSizesWithoutAcceleration":false})");
  EXPECT_FALSE(output_settings_from_value(object).ok());  // written form does not read back
}

TEST(Records, TextRepeatedFieldFailsButParsedValueKeepsTheLast) {
  // "presets" appears twice, first empty and then with one preset. The text reader sees both
  // occurrences, while a parsed value holds just one.
  std::string text = std::string(R"({"presets":[],"output":)") + kOutput + R"(,"presets":[)" + preset_with("") + "]}";
  EXPECT_FALSE(settings_from_text(text).ok());
  auto parsed = settings_from_value(parse(text));
  ASSERT_TRUE(parsed.ok());
  // A size of 1 shows that the later list won; keeping the first would give 0.
  EXPECT_EQ(parsed->presets.size(), 1u);
  // Unknown keys may repeat, and a map key given twice keeps the later value.
  auto text_ok = settings_from_text(settings_with(R"(,"x":1,"x":2,"defaultPresetIds":{"video":"a","video":"b"})"));
  ASSERT_TRUE(text_ok.ok());
  EXPECT_EQ(text_ok->defaultPresetIds.at("video"), "b");
}

TEST(Records, TextRepeatedFieldFailsInEveryRecord) {
  // Left open after "output": so that each case supplies the output object and closes the preset
  // itself. This lets a repeat go inside the output or after it.
  const std::string preset = R"({"id":"p","name":"n","mediaType":"video","isDefault":false,"output":)";
  struct Case {
    std::string text;
    bool ok;
  };
  // The check is on the key, not the value: skipLargerOutputs given twice as true still fails. It
  // applies to records with fixed fields, so "video" may not repeat in a folder's presetIds,
  // though it may in a map such as extensions.
  const Case cases[] = {
      {R"({"presets":[],"output":{"skipLargerOutputs":true,"skipLargerOutputs":true,"preserveFolderStructure":false,)"
       R"("replaceOriginalFiles":false,"useHardwareAcceleration":true,"reachTargetSizesWithoutAcceleration":false}})",
       false},
      {settings_with(R"(,"presets":[])"), false},
      {std::string(R"({"presets":[)") + preset + R"({"saveLocation":"a","saveLocation":"a"}}],"output":)" +
           kOutput + "}",
       false},
      {std::string(R"({"presets":[)") + preset + R"({"saveLocation":"a"},"id":"q"}],"output":)" + kOutput + "}", false},
      {settings_with(R"(,"watchedFolders":[{"id":"w","path":"p","isEnabled":true,)"
                     R"("presetIds":{"video":"a","video":"b"}}])"),
       false},
      // A key escaped in the text is the same key.
      {settings_with(R"(,"pre\u0073ets":[])"), false},
      // Not fields: maps and stored values take a key twice.
      {settings_with(R"(,"extensions":{"video":["a"],"video":["b"]},"contractSchemas":{"video":1,"video":2})"), true},
      {std::string(R"({"presets":[)") + preset +
           R"({"saveLocation":"a"},"contract":{"k":1,"k":2},"x":1,"x":2}],"output":)" + kOutput + "}",
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(settings_from_text(c.text).ok(), c.ok) << c.text;
  // The same texts, once parsed, keep the last value of each key.
  for (const Case& c : cases) EXPECT_TRUE(settings_from_value(parse(c.text)).ok()) << c.text;

  // Index 6 is the case that repeats "video" in extensions and contractSchemas, so a case inserted
  // above it would shift this index.
  auto read = settings_from_text(cases[6].text);
  ASSERT_TRUE(read.ok());
  // The later list replaces the earlier one; the two are not merged into ["a","b"].
  EXPECT_EQ(read->extensions.at("video"), std::vector<std::string>{"b"});
  EXPECT_EQ(json_compact(*read->contractSchemas), R"({"video":2})");
}

TEST(Records, TextNestingCountsTheRecordsAroundAValue) {
  // Settings (1), its presets (2) and the preset (3) surround the contract, whose arrays
  // start at level 4: 124 of them reach level 127.
  auto with_contract = [](int levels) {
    return std::string(R"({"presets":[{"id":"p","name":"n","mediaType":"video","isDefault":false,)") +
           R"("output":{"saveLocation":"a"},"contract":)" + std::string(levels, '[') + std::string(levels, ']') +
           R"(}],"output":)" + kOutput + "}";
  };
  // The deepest accepted level is 127, counted from the start of the document and not from the
  // contract: 3 + 124 = 127 passes, 3 + 125 = 128 fails.
  EXPECT_TRUE(settings_from_text(with_contract(124)).ok());
  EXPECT_FALSE(settings_from_text(with_contract(125)).ok());
  // A parsed value had its depth limited by the parser: the value reader adds no limit.
  EXPECT_TRUE(settings_from_value(*parse_json(with_contract(125), 0, WideIntegers::AsFloat).value).ok());
  // The array forms count the same way.
  auto array_form = [](int levels) {
    // The contract is the ninth element of the preset, so an empty summary has to come before it.
    // The settings, presets and preset arrays take the place of the same three levels.
    return std::string(R"([[["p","n","video",false,null,null,["a"],[],)") + std::string(levels, '[') +
           std::string(levels, ']') + "]],{}," + kOutput + "]";
  };
  EXPECT_TRUE(settings_from_text(array_form(124)).ok());
  EXPECT_FALSE(settings_from_text(array_form(125)).ok());
}

TEST(Records, ArrayFormNullsCountAsNullsUnderTheFieldsKey) {
  struct Case {
    std::string text;
    bool ok;
  };
  // An element obeys the rule of the field at its position, so null is an error wherever the keyed
  // form refuses it. The last two cases differ only in the output array: null is fine for its
  // second and third elements but not for the fourth, filePrefix.
  const Case cases[] = {
      {std::string("[[],{},") + kOutput + ",null]", false},                 // extensions
      {std::string("[[],{},") + kOutput + ",{},null]", false},              // outputExtensions
      {std::string("[[],{},") + kOutput + ",{},{},null]", false},           // showMenuBarIcon
      {std::string("[[],{},") + kOutput + ",{},{},false,null,7]", true},    // watchedFolders none, schemas 7
      {std::string("[[],{},") + kOutput + R"(,{},{},false,[["w","p",true,null]]])", false},  // presetIds
      {std::string(R"([[["p","n","video",false,null,null,["a"],null]],{},)") + kOutput + "]", false},  // summary
      {std::string(R"([[["p","n","video",false,null,null,["a",null,null,null]]],{},)") + kOutput + "]", false},
      {std::string(R"([[["p","n","video",false,null,null,["a",null,null]]],{},)") + kOutput + "]", true},
  };
  for (const Case& c : cases) expect_settings_read(c.text, c.ok);
  // Index 3 is the seven-after-null case; it checks that null still fills its position, so the 7
  // lands in contractSchemas and not in watchedFolders.
  auto read = settings_from_value(parse(cases[3].text));
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->showMenuBarIcon);
  EXPECT_FALSE(read->watchedFolders.has_value());
  EXPECT_EQ(read->contractSchemas, Json(7));
}

TEST(Records, TextWhitespaceAndTrailingCharacters) {
  std::string good = settings_with("");
  EXPECT_TRUE(settings_from_text(" \t\r\n" + good + "\r\n  \t").ok());
  // The three bytes of a UTF-8 byte order mark are not JSON whitespace, so they are rejected in
  // front of an otherwise valid document.
  EXPECT_FALSE(settings_from_text("\xEF\xBB\xBF" + good).ok());
  EXPECT_FALSE(settings_from_text(good + "x").ok());
  // Exactly one document is allowed; a second valid one counts as trailing characters.
  EXPECT_FALSE(settings_from_text(good + good).ok());
  EXPECT_FALSE(settings_from_text("").ok());
  EXPECT_FALSE(settings_from_text("  \n").ok());
  EXPECT_FALSE(settings_from_text("null").ok());
  EXPECT_FALSE(settings_from_text(settings_with(R"(,"showMenuBarIcon":true,})")).ok());
  // In a raw literal the backslash stays, so the JSON text contains the escape \x, which JSON does
  // not define. "x" is not a settings field, which shows that skipped values still have their
  // syntax checked, as does the trailing comma in the next case.
  EXPECT_FALSE(settings_from_text(settings_with(R"(,"x":"\xff")")).ok());
  EXPECT_FALSE(settings_from_text(settings_with(R"(,"x":[1,])")).ok());
}

TEST(Records, TextNestingLimitSparesSkippedValues) {
  // The outer object is level 1, so arrays opened under "contractSchemas" start at level 2.
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // Here only the settings object surrounds the arrays: 1 + 126 = 127 passes and 1 + 127 = 128
  // fails.
  EXPECT_TRUE(settings_from_text(settings_with(R"(,"contractSchemas":)" + nested(126))).ok());
  EXPECT_FALSE(settings_from_text(settings_with(R"(,"contractSchemas":)" + nested(127))).ok());
  // An unknown key's value is skipped rather than stored, and 5000 levels are accepted there. Code
  // that skips values must therefore cope with depth far beyond the limit for stored ones.
  EXPECT_TRUE(settings_from_text(settings_with(R"(,"notAField":)" + nested(5000))).ok());
  auto read = settings_from_text(settings_with(R"(,"contractSchemas":{"video":{"type":"object"}})"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(json_compact(*read->contractSchemas), R"({"video":{"type":"object"}})");
}

}  // namespace
}  // namespace vellamora
