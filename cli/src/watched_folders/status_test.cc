/*
 * Checks how stored preset ids are matched and how a folder's status object is built from its
 * record, the settings and the disk. Matching is tested on settings alone, while the status tests
 * use a temporary folder so that existing, missing and non-folder paths are real. Most tests start
 * from full_settings(), where everything can be saved, and spoil one thing at a time to see which
 * fields and warnings follow.
 */
#include "watched_folders/status.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "testing/records.h"
#include "testing/temp_folder.h"

namespace vellamora {
namespace {

using testing::make_preset;

// Two video presets, one image preset that saves into a fixed folder, one audio preset.
Settings full_settings() {
  // v-web stands before the default v-std, so falling back to the first video preset instead of
  // the default one would show.
  Settings s;
  s.presets = {make_preset("v-web", "Web Small", "video"), make_preset("v-std", "Standard", "video", true),
               make_preset("i-std", "Standard", "image", true, "fixedFolder", "/out"),
               make_preset("a-std", "Podcast", "audio", true)};
  return s;
}

class WatchedFolderStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.make_folder("Inbox");
    temp_.make_file("note.txt", "x");
  }
  std::string at(const char* name) const { return temp_.at(name); }

  // With no ids given, each media type uses its default preset, so the outcome depends on the
  // settings and the path alone.
  WatchedFolder folder(std::string path, bool enabled = true, WatchedFolderPresetIds ids = {}) const {
    return WatchedFolder{"w1", std::move(path), enabled, std::move(ids)};
  }

  testing::TempFolder temp_{"watch-status"};
};

TEST(MatchFolderPresetId, StoredIdsAndNames) {
  Settings s = full_settings();
  // "Alpha" as an id goes last and "alpha" as a name goes first. The stored text "ALPHA" must
  // reach the earlier preset by name.
  s.presets.push_back(make_preset("Alpha", "Second", "video"));
  s.presets.insert(s.presets.begin(), make_preset("v-first", "alpha", "video"));
  // The name starts with a capital É in UTF-8 and the stored text with a small é. The literal is
  // split because the c of "clair" is a hex digit and would otherwise be read as part of the
  // escape.
  s.presets.push_back(make_preset("v-e", "\xc3\x89" "clair", "video"));
  struct Case {
    const char* media;
    const char* stored;
    const char* id;
    const char* preset;  // the matched preset's id; null for none
  };
  const Case cases[] = {
      {"video", "", "default", "v-std"},
      {"video", "default", "default", "v-std"},
      {"video", "DeFaulT", "default", "v-std"},
      {"video", "v-web", "v-web", "v-web"},
      {"video", "web small", "v-web", "v-web"},   // the preset's id is shown, not the stored text
      {"video", "WEB SMALL", "v-web", "v-web"},
      {"video", " v-web", "default", "v-std"},    // never trimmed
      {"video", "i-std", "default", "v-std"},     // an id of another media type
      {"video", "gone", "default", "v-std"},      // a deleted preset
      {"video", "ALPHA", "v-first", "v-first"},   // an earlier name beats a later id
      {"video", "\xc3\xa9" "clair", "default", "v-std"},  // only ASCII letters fold
      {"image", "standard", "i-std", "i-std"},
      {"audio", "", "default", "a-std"},
      {"sound", "", "default", nullptr},
  };
  // The shown id and the matched preset are checked separately because they can differ: "gone"
  // shows "default" but points at v-std. For "sound", which has no presets, the id is still
  // "default" and the pointer is null.
  for (const Case& c : cases) {
    FolderPresetMatch match = match_folder_preset_id(s, c.media, c.stored);
    EXPECT_EQ(match.id, c.id) << c.media << " " << c.stored;
    if (c.preset) {
      ASSERT_NE(match.preset, nullptr) << c.stored;
      EXPECT_EQ(match.preset->id, c.preset) << c.media << " " << c.stored;
    } else {
      EXPECT_EQ(match.preset, nullptr) << c.stored;
    }
  }
}

TEST_F(WatchedFolderStatus, AWatchedFolderInFull) {
  // The video choice is stored as a name and comes out as the id v-web. Image and audio keep
  // "default" in presetIds, while presets names the ones actually used, i-std and a-std.
  Json status = watched_folder_to_json(full_settings(), folder(at("Inbox"), true, {"web small", "", "default"}));
  Json expected = {
      {"id", "w1"},
      {"path", at("Inbox")},
      {"name", "Inbox"},
      {"isEnabled", true},
      {"isWatched", true},
      {"exists", true},
      {"presetIds", {{"video", "v-web"}, {"image", "default"}, {"audio", "default"}}},
      {"presets",
       {{"video", {{"id", "v-web"}, {"name", "Web Small"}}},
        {"image", {{"id", "i-std"}, {"name", "Standard"}}},
        {"audio", {{"id", "a-std"}, {"name", "Podcast"}}}}},
      {"canSave", true},
      {"warnings", Json::array()},
  };
  EXPECT_EQ(status, expected);
  // Key order is part of the output.
  EXPECT_EQ(json_compact(status), json_compact(expected));
}

TEST_F(WatchedFolderStatus, WatchStateAndWarnings) {
  Settings no_audio = full_settings();
  // Drops the last preset, which is the only audio one.
  no_audio.presets.pop_back();
  Settings icon_off = full_settings();
  icon_off.showMenuBarIcon = false;
  Settings asking_default = full_settings();
  // Index 1 is v-std, the default video preset. v-web still saves by itself, so can_save turns
  // false only if the preset in use is the one examined.
  asking_default.presets[1].output.saveLocation = "ask";
  Settings fixed_without_folder = full_settings();
  // Index 2 is the image preset that saves into a fixed folder; with no folder named it can no
  // longer save by itself.
  fixed_without_folder.presets[2].output.saveFolder = "";
  // Copied from no_audio, so it lacks an audio preset as well as the menu bar icon.
  Settings everything_wrong = no_audio;
  everything_wrong.showMenuBarIcon = false;

  struct Case {
    const char* label;
    const Settings* settings;
    std::string path;
    bool enabled;
    bool exists;
    bool can_save;
    bool watched;
    std::vector<std::string> warnings;
  };
  const Settings full = full_settings();
  // The rows point at the settings above, which must stay alive until the loop ends. The
  // "disabled" row is the one where a folder is not watched although it has no warnings. The last
  // row also fixes the order of the three warnings.
  const Case cases[] = {
      {"watched", &full, at("Inbox"), true, true, true, true, {}},
      {"disabled", &full, at("Inbox"), false, true, true, false, {}},
      {"missing", &full, at("Gone"), true, false, true, false, {"missingFolder"}},
      {"a file", &full, at("note.txt"), true, false, true, false, {"missingFolder"}},
      {"no audio preset", &no_audio, at("Inbox"), true, true, false, false, {"saveLocation"}},
      {"default asks", &asking_default, at("Inbox"), true, true, false, false, {"saveLocation"}},
      {"fixed folder empty", &fixed_without_folder, at("Inbox"), true, true, false, false, {"saveLocation"}},
      {"icon off", &icon_off, at("Inbox"), true, true, true, false, {"menuBarIconOff"}},
      {"all three", &everything_wrong, at("Gone"), true, false, false, false,
       {"missingFolder", "saveLocation", "menuBarIconOff"}},
  };
  for (const Case& c : cases) {
    Json status = watched_folder_to_json(*c.settings, folder(c.path, c.enabled));
    EXPECT_EQ(status["exists"], c.exists) << c.label;
    EXPECT_EQ(status["canSave"], c.can_save) << c.label;
    EXPECT_EQ(status["isWatched"], c.watched) << c.label;
    EXPECT_EQ(status["warnings"], Json(c.warnings)) << c.label;
  }
  // Without an audio preset the presets object leaves the key out, while presetIds still reports
  // "default".
  Json without_audio = watched_folder_to_json(no_audio, folder(at("Inbox")));
  EXPECT_FALSE(without_audio["presets"].contains("audio"));
  EXPECT_EQ(without_audio["presetIds"]["audio"], "default");
}

TEST_F(WatchedFolderStatus, NameIsTheLastComponentOrTheWholePath) {
  const std::string sep(1, platform::preferred_separator());
  // Trailing separators do not hide the last component. A path ending in ".." has no usable name,
  // so the whole path is shown, and an empty path gives an empty name.
  const std::pair<std::string, std::string> cases[] = {
      {at("Inbox") + sep, "Inbox"},
      {at("Inbox") + sep + sep, "Inbox"},
      {at("Inbox") + sep + ".." , at("Inbox") + sep + ".."},
      {"", ""},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(watched_folder_to_json(full_settings(), folder(path))["name"], name) << path;
  }
  // The stored path is shown as stored.
  EXPECT_EQ(watched_folder_to_json(full_settings(), folder(at("Inbox") + sep))["path"], at("Inbox") + sep);
}

TEST_F(WatchedFolderStatus, ListKeepsTheOrderGiven) {
  // The ids are out of alphabetical order, so sorting would show. Neither the missing folder nor
  // the disabled one is left out.
  std::vector<WatchedFolder> folders = {WatchedFolder{"b", at("Gone"), true, {}},
                                        WatchedFolder{"a", at("Inbox"), false, {}}};
  Json list = watched_folders_to_json(folders, full_settings());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "b");
  EXPECT_EQ(list[1]["id"], "a");
  EXPECT_EQ(watched_folders_to_json({}, full_settings()), Json::array());
}

}  // namespace
}  // namespace vellamora
