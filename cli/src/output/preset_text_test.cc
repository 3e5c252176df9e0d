/*
 * Pins the exact text of the preset list and of the sentences that report a change, so spaces,
 * empty lines and fallback words count too. The list tests build Settings from records made by the
 * local helper and ask for one group or all three. The change tests turn JSON replies into text
 * and look at out and err apart, so no console output has to be captured.
 */
#include "output/preset_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/json_reader.h"
#include "testing/records.h"

namespace vellamora {
namespace {

const std::string kFootnote =
    "* The default preset of its media type, used without --video-preset=, --image-preset= or --audio-preset=.\n";

using testing::settings_of;

// The defaults give an unmarked preset that saves next to the original and has no summary, so a
// test spells out just what it checks.
Preset preset(std::string id, std::string name, std::string media, bool is_default = false,
              std::string location = "sameFolder", std::optional<std::string> folder = std::nullopt,
              std::vector<std::string> summary = {}) {
  Preset p = testing::make_preset(std::move(id), std::move(name), std::move(media), is_default, std::move(location),
                                  std::move(folder));
  p.summary = std::move(summary);
  return p;
}

// A group without presets keeps its heading and its empty line. Asking for audio drops the other
// two headings but not the footnote.
TEST(PresetListText, NoPresetsGivesTheHeadingsAndTheFootnote) {
  EXPECT_EQ(preset_list_text(Settings{}, std::nullopt),
            "Video presets\n\nImage presets\n\nAudio presets\n\n" + kFootnote);
  EXPECT_EQ(preset_list_text(Settings{}, std::string("audio")), "Audio presets\n\n" + kFootnote);
}

// Widths are worked out per group: video names are padded to the 8 columns of Longname, image
// names to the 5 of Small. The preset with mediaType "Video" shows up in no group, because the
// word must match exactly.
TEST(PresetListText, LinesAlignByCharactersNotBytes) {
  // "Été" and "宽字" take three and two columns of the width, whatever their bytes.
  Settings settings = settings_of({
      preset("w", "Web", "video", true, "sameFolder", std::nullopt, {"H.264", "720p"}),
      preset("e", "\xC3\x89t\xC3\xA9", "video", false, "fixedFolder", std::string("D:\\Out")),
      preset("l", "Longname", "video", false, "fixedFolder", std::string("")),
      preset("c", "\xE5\xAE\xBD\xE5\xAD\x97", "image", false, "fixedFolder"),
      preset("s", "Small", "image", true, "ask"),
      preset("V", "Capital", "Video", true),
  });
  // Two spaces stand on both sides of the summary, so an empty one leaves four; Été gets 5 of
  // padding plus those 4. A fixed folder that is absent reads as asking where to save, while an
  // empty text is printed as it is, giving (saves to ).
  EXPECT_EQ(preset_list_text(settings, std::nullopt),
            "Video presets\n"
            "  * Web       H.264 \xC2\xB7 720p  (saves next to the original)\n"
            "    \xC3\x89t\xC3\xA9         (saves to D:\\Out)\n"
            "    Longname    (saves to )\n"
            "\n"
            "Image presets\n"
            "    \xE5\xAE\xBD\xE5\xAD\x97       (asks where to save)\n"
            "  * Small    (asks where to save (needs --output))\n"
            "\n"
            "Audio presets\n"
            "\n" +
                kFootnote);
  EXPECT_EQ(preset_list_text(settings, std::string("image")),
            "Image presets\n"
            "    \xE5\xAE\xBD\xE5\xAD\x97       (asks where to save)\n"
            "  * Small    (asks where to save (needs --output))\n"
            "\n" +
                kFootnote);
}

// The entry in defaultPresetIds decides first, then a stored flag, then the first preset of the
// group. The choice is an id and not a position, so two presets sharing it are both marked.
TEST(PresetListText, TheMarkFollowsTheDefaultPresetById) {
  const std::string first = "  * A    (saves next to the original)\n    B    (saves next to the original)\n";
  const std::string second = "    A    (saves next to the original)\n  * B    (saves next to the original)\n";
  const std::string both = "  * A    (saves next to the original)\n  * B    (saves next to the original)\n";
  Settings by_entry = settings_of({preset("a", "A", "audio", true), preset("b", "B", "audio")});
  by_entry.defaultPresetIds["audio"] = "b";
  struct Case {
    const char* what;
    Settings settings;
    std::string lines;
  };
  const Case cases[] = {
      {"no flag and no entry: the first", settings_of({preset("a", "A", "audio"), preset("b", "B", "audio")}), first},
      {"a stored flag", settings_of({preset("a", "A", "audio"), preset("b", "B", "audio", true)}), second},
      {"the entry wins over the stored flag", by_entry, second},
      {"every preset with the chosen id", settings_of({preset("a", "A", "audio", true), preset("a", "B", "audio")}),
       both},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preset_list_text(c.settings, std::string("audio")), "Audio presets\n" + c.lines + "\n" + kFootnote)
        << c.what;
  }
}

// The column stops growing at 65535. The 70000 x's are past that, so they get no padding but are
// not cut either, while S fills 1 column and is padded with 65534 spaces. The usual four follow in
// both lines.
TEST(PresetListText, ANameBeyondTheWidestColumnStandsUnpadded) {
  std::string huge(70000, 'x');
  Settings settings = settings_of({preset("h", huge, "audio"), preset("s", "S", "audio")});
  std::string text = preset_list_text(settings, std::string("audio"));
  EXPECT_NE(text.find("  * " + huge + "    (saves"), std::string::npos);
  EXPECT_NE(text.find("    S" + std::string(65534, ' ') + "    (saves"), std::string::npos);
}

// A path that is a number, a missing one and an item that is no object leave no gap.
TEST(AffectedFolderPaths, KeepsOnlyTextPaths) {
  Json items = Json::parse(R"([{"path":"C:\\A"},{"path":3},{},"x",{"path":"D:\\B"}])");
  EXPECT_EQ(affected_folder_paths(items.get_ref<const Json::array_t&>()), (std::vector<std::string>{"C:\\A", "D:\\B"}));
}

// A missing name or media type becomes ?, also when the reply is an array. Flags count only as a
// JSON true, so "replaced" given as 1 or as text reads Created. Revision 0 is kept, but 2.5, -3,
// -0 and a text give 1. The watched folder sentence depends on the array having items, not on
// their paths, so an item with only an id still prints it.
TEST(PresetChangeText, SentencesByAction) {
  struct Case {
    const char* action;
    const char* result;
    const char* out;
  };
  const Case cases[] = {
      {"create", R"({"preset":{"mediaType":"video","name":"Clips"},"replaced":true})",
       "Replaced video preset \"Clips\".\n"},
      {"create", R"({"preset":{"mediaType":"video","name":"Clips"},"replaced":false})",
       "Created video preset \"Clips\".\n"},
      {"create", R"({"preset":{"mediaType":"video","name":"Clips"},"replaced":"true"})",
       "Created video preset \"Clips\".\n"},
      {"create", R"({"replaced":1})", "Created ? preset \"?\".\n"},
      {"create", R"([1,2])", "Created ? preset \"?\".\n"},
      {"update", R"({"preset":{"mediaType":"image","name":"Web","revision":7}})",
       "Updated image preset \"Web\" (revision 7).\n"},
      {"update", R"({"preset":{"mediaType":"image","name":"Web","revision":2.5}})",
       "Updated image preset \"Web\" (revision 1).\n"},
      {"update", R"({"preset":{"mediaType":"image","name":"Web","revision":-3}})",
       "Updated image preset \"Web\" (revision 1).\n"},
      {"update", R"({"preset":{"mediaType":"image","name":"Web","revision":-0}})",
       "Updated image preset \"Web\" (revision 1).\n"},
      {"update", R"({"preset":{"mediaType":"image","name":"Web","revision":0}})",
       "Updated image preset \"Web\" (revision 0).\n"},
      {"update", R"({"preset":{"mediaType":"image","name":"Web","revision":"4"}})",
       "Updated image preset \"Web\" (revision 1).\n"},
      {"update", R"({})", "Updated ? preset \"?\" (revision 1).\n"},
      {"delete",
       R"({"mediaType":"audio","deletedName":"Talk","defaultResetToStandard":true,)"
       R"("affectedWatchedFolders":[{"path":"C:\\In"},{"path":"D:\\Drop"}]})",
       "Deleted audio preset \"Talk\".\nDefault audio preset reset to Standard.\n"
       "Watched folders now falling back to default: C:\\In, D:\\Drop\n"},
      {"delete", R"({"mediaType":"audio","deletedName":"Talk","affectedWatchedFolders":[{"id":1}]})",
       "Deleted audio preset \"Talk\".\nWatched folders now falling back to default: \n"},
      {"delete", R"({"mediaType":"audio","defaultResetToStandard":"yes","affectedWatchedFolders":[]})",
       "Deleted audio preset \"?\".\n"},
      {"default", R"({"mediaType":"video","presetName":"Web"})", "Default video preset set to \"Web\".\n"},
      {"default", R"({"mediaType":null})", "Default ? preset set to \"?\".\n"},
      {"rename", R"({"preset":{"name":"x"}})", ""},
  };
  for (const Case& c : cases) {
    // Read as the app's replies are.
    PresetChangeText text = preset_change_text(*read_json_text(c.result), c.action);
    EXPECT_EQ(text.out, c.out) << c.action << " " << c.result;
    EXPECT_EQ(text.err, "") << c.action << " " << c.result;
  }
}

TEST(PresetChangeText, WarningsWithATextMessageGoToStandardError) {
  Json result = Json::parse(
      R"({"mediaType":"video","presetName":"Web","warnings":[{"message":"Slow."},{"code":"x"},{"message":5},)"
      R"({"message":"Big."}]})");
  PresetChangeText text = preset_change_text(result, "default");
  EXPECT_EQ(text.out, "Default video preset set to \"Web\".\n");
  EXPECT_EQ(text.err, "Warning: Slow.\nWarning: Big.\n");
  // An object in place of the array gives no warning, even though it holds a message itself.
  EXPECT_EQ(preset_change_text(Json::parse(R"({"warnings":{"message":"x"}})"), "default").err, "");
}

}  // namespace
}  // namespace vellamora
