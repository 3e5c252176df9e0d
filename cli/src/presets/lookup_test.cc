/*
 * Tests the lookups of presets and the JSON forms built from them, on settings made in memory. The
 * matching tests turn the found presets into their ids, so an expectation checks both which
 * presets were found and in what order. The JSON tests set the stored isDefault flag against
 * defaultPresetIds: the plain list must keep the stored flag, while the list with flags must work
 * it out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "presets/presets.h"
#include "testing/records.h"

namespace vellamora {
namespace {

using testing::make_preset;

std::vector<std::string> ids_of(const std::vector<const Preset*>& found) {
  std::vector<std::string> ids;
  for (const Preset* p : found) ids.push_back(p->id);
  return ids;
}

// Prepares the query as run_presets_get does: trimmed first, then lowered. The lowered text is a
// temporary that lasts until the whole call is done, long enough for the view taken of it.
std::vector<std::string> matches(const std::vector<Preset>& presets, std::optional<std::string> media,
                                 const std::string& query) {
  std::string_view trimmed = trim_unicode(query);
  return ids_of(find_matching_presets(presets, media, trimmed, unicode_lower(trimmed)));
}

TEST(FindMatchingPresets, ByIdOrFoldedName) {
  // "web" is the id of one preset and the name of another, and "Small" names a video and an image,
  // so one query can have two answers.
  const std::vector<Preset> presets = {
      make_preset("portrait-1", "Portrait", "image"), make_preset("abc", "Other", "video"),
      make_preset("v-small", "Small", "video"),       make_preset("i-small", "Small", "image"),
      make_preset("web", "Clips", "video"),           make_preset("x", "web", "video"),
      make_preset("ete", "\xC3\xA9t\xC3\xA9", "audio"), make_preset("both", "both", "audio"),
  };
  struct Case {
    std::optional<std::string> media;
    std::string query;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {std::nullopt, "  portrait\t", {"portrait-1"}},
      {std::nullopt, "\xE3\x80\x80Portrait\xC2\xA0", {"portrait-1"}},  // Unicode blanks around it
      {std::nullopt, "ABC", {}},                                      // ids keep their case
      {std::nullopt, "abc", {"abc"}},
      {std::nullopt, "small", {"v-small", "i-small"}},
      {std::string("image"), "small", {"i-small"}},
      {std::string("audio"), "small", {}},
      {std::nullopt, "web", {"web", "x"}},  // one's id, the other's name
      {std::nullopt, "\xC3\x89T\xC3\x89", {"ete"}},
      {std::nullopt, "both", {"both"}},  // id and name of one preset count once
      {std::nullopt, "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(presets, c.media, c.query), c.ids) << c.query;
  }
}

TEST(PresetsOfMediaType, ExactWordOrAll) {
  // "Video" with a capital shows that the media type is compared with its case kept, so only a and
  // d count as video.
  const std::vector<Preset> presets = {make_preset("a", "A", "video"), make_preset("b", "B", "Video"), make_preset("c", "C", "image"),
                                       make_preset("d", "D", "video")};
  EXPECT_EQ(ids_of(presets_of_media_type(presets, std::nullopt)), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ids_of(presets_of_media_type(presets, std::string("video"))), (std::vector<std::string>{"a", "d"}));
  EXPECT_TRUE(presets_of_media_type(presets, std::string("audio")).empty());
}

TEST(PresetListDocument, WritesTheStoredDefaultFlag) {
  Settings settings;
  // The stored flag marks a while defaultPresetIds names b; the document must still show a as the
  // default.
  settings.presets = {make_preset("a", "A", "video", true), make_preset("b", "B", "video")};
  settings.defaultPresetIds["video"] = "b";
  Json document = preset_list_document(settings, std::nullopt);
  ASSERT_EQ(document["presets"].size(), 2u);
  EXPECT_EQ(document["presets"][0], preset_to_value(settings.presets[0]));
  EXPECT_EQ(document["presets"][0]["isDefault"], true);
  EXPECT_EQ(document["presets"][1]["isDefault"], false);
  // No audio preset gives an empty array, not null or a missing key.
  EXPECT_EQ(json_compact(preset_list_document(settings, std::string("audio"))), R"({"presets":[]})");
}

TEST(PresetGetResult, AMissingRevisionIsOne) {
  Preset stored = make_preset("p", "Portrait", "image", true);
  stored.contract = Json::parse(R"({"b":1,"a":2})");
  Json result = preset_get_result(stored);
  Json expected = Json::object();
  expected["preset"] = preset_to_value(stored);
  expected["preset"]["revision"] = 1;
  // Comparing compact text also compares the order of the keys, so the filled-in revision must
  // stand where the null was.
  EXPECT_EQ(json_compact(result), json_compact(expected));
  stored.revision = 9;
  EXPECT_EQ(preset_get_result(stored)["preset"]["revision"], 9);
}

TEST(PresetsToJsonWithFlags, RecomputesTheDefaultAndAddsTheSaveFlag) {
  Settings settings;
  settings.presets = {
      make_preset("A", "Stale", "video", true), make_preset("B", "Chosen", "video"), make_preset("B", "Twin", "video"),
      make_preset("i1", "First", "image"),      make_preset("i2", "Second", "image"), make_preset("o1", "Odd", "Audio"),
      make_preset("o2", "Odd2", "Audio"),
  };
  // Video goes to B although A carries the flag, and both presets with id B are marked. Image and
  // Audio have neither an entry nor a flag, so the first of each, i1 and o1, is marked.
  settings.defaultPresetIds["video"] = "B";
  // A fixed folder with an empty path does not save by itself, so index 3 is the one false in
  // `saves`.
  settings.presets[3].output = {"fixedFolder", std::string(""), std::nullopt, ""};
  settings.presets[4].output = {"fixedFolder", std::string("D:\\Out"), std::nullopt, ""};
  Json list = presets_to_json_with_flags(settings, std::nullopt);
  // This assertion stops the test on a mismatch, since the loop below indexes arrays of seven
  // values by the list's size.
  ASSERT_EQ(list.size(), settings.presets.size());
  const bool defaults[] = {false, true, true, true, false, true, false};
  const bool saves[] = {true, true, true, false, true, true, true};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]["isDefault"], defaults[i]) << i;
    EXPECT_EQ(list[i]["savesAutomatically"], saves[i]) << i;
  }
  // isDefault keeps its place, savesAutomatically comes last.
  std::vector<std::string> keys;
  for (auto& [key, value] : list[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "mediaType", "isDefault", "revision", "updatedAt", "output",
                                            "summary", "contract", "savesAutomatically"}));

  EXPECT_EQ(presets_to_json_with_flags(settings, std::string("image")).size(), 2u);
  EXPECT_EQ(presets_to_json_with_flags(settings, std::string("Audio")).size(), 2u);
  EXPECT_TRUE(presets_to_json_with_flags(settings, std::string("audio")).empty());
  // An empty word is still a word and matches no preset here; only nullopt means all of them.
  EXPECT_TRUE(presets_to_json_with_flags(settings, std::string("")).empty());
}

}  // namespace
}  // namespace vellamora
