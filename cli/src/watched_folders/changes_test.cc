/*
 * Checks the preparation of a watched-folder change and the reading of its reply, mostly through
 * tables of cases that each run one function and compare the outcome. The path tests use a real
 * temporary folder, since the check reads the file system. The preset and reply tests share one
 * small set of settings and need no app. JSON is often compared as compact text or as a list of
 * keys, so the order of keys is tested along with the values.
 */
#include "watched_folders/changes.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "testing/json.h"
#include "testing/records.h"
#include "testing/temp_folder.h"

namespace vellamora {
namespace {

using testing::make_preset;
using testing::parse_or_fail;

// "Standard" names both a video and an image preset, so a lookup that ignored the media type would
// give the wrong id. The audio preset comes last so that a test can remove it with pop_back.
Settings settings() {
  Settings s;
  s.presets = {make_preset("v-web", "Web Small", "video"), make_preset("v-std", "Standard", "video", true),
               make_preset("i-std", "Standard", "image", true), make_preset("a-std", "Podcast", "audio", true)};
  return s;
}

class CheckWatchFolderPath : public ::testing::Test {
 protected:
  // Inbox is the folder that passes and note.txt is a path that exists without being a folder.
  // "Gone" is never created, which makes it the missing one.
  void SetUp() override {
    temp_.make_folder("Inbox");
    temp_.make_file("note.txt", "x");
  }
  std::string at(const char* name) const { return temp_.at(name); }
  testing::TempFolder temp_{"watch-check"};
};

TEST_F(CheckWatchFolderPath, ChecksInOrder) {
  const std::string sep(1, platform::preferred_separator());
  // Taken from the temporary folder's own path, so the root case holds on a host with drive
  // letters as well as on one with a single root.
  const std::string host_root = temp_.root().root_path().string();
  struct Case {
    std::string folder;
    const char* code;  // null: the check passes
    std::int32_t exit_code;
    std::string text;  // the message, or the path to send
  };
  // The rows follow the order of the checks. The message for "Gone" keeps its separator, because
  // errors quote the trimmed text before separators are stripped. In the last row trimming takes
  // the outer blanks and the newline first, which exposes the three separators to the stripping
  // loop.
  const Case cases[] = {
      {"", "usage", 2, "Give the folder to watch."},
      {" \t\u3000", "usage", 2, "Give the folder to watch."},
      {"Photos", "usage", 2, "Use an absolute path for the folder to watch."},
      // Relative to a drive's current folder, which is made absolute only where typed.
      {"Z:inbox", "usage", 2, "Use an absolute path for the folder to watch."},
      {" " + host_root + " ", "rootFolder", 2,
       "Watching a filesystem root is not supported. Choose a folder inside it."},
      {at("Gone") + sep, "missingFolder", 2, "The folder " + at("Gone") + sep + " does not exist."},
      {at("note.txt"), "missingFolder", 2, at("note.txt") + " is not a folder."},
      {at("Inbox"), nullptr, 0, at("Inbox")},
      {"\u3000 " + at("Inbox") + sep + sep + sep + "\n", nullptr, 0, at("Inbox")},
  };
  for (const Case& c : cases) {
    Result<std::string> checked = check_watch_folder_path(c.folder);
    // The `continue` matters: a passing case has no error for the checks below to read.
    if (!c.code) {
      ASSERT_TRUE(checked.ok()) << c.folder << ": " << checked.error().message;
      EXPECT_EQ(*checked, c.text);
      continue;
    }
    ASSERT_FALSE(checked.ok()) << c.folder;
    EXPECT_EQ(checked.error().code_word(), c.code) << c.folder;
    EXPECT_EQ(checked.error().exit_code, c.exit_code) << c.folder;
    EXPECT_EQ(checked.error().message, c.text) << c.folder;
  }
}

TEST_F(CheckWatchFolderPath, OnlyTheHostsSeparatorsComeOff) {
  // On a host whose only separator is "/", a trailing backslash is part of the folder's name.
  if (platform::is_path_separator('\\')) {
    EXPECT_EQ(check_watch_folder_path(at("Inbox") + "\\/\\").value(), at("Inbox"));
    return;
  }
  // The folder must really exist under this name, or the check would stop at the metadata. Only
  // the added "/" may go; losing the backslash too would name another folder.
  temp_.make_folder("Odd\\");
  EXPECT_EQ(check_watch_folder_path(at("Odd\\") + "/").value(), at("Odd\\"));
}

TEST_F(CheckWatchFolderPath, ANulByteNeverPassesForTheFolderBeforeIt) {
  // The explicit length of 2 keeps the NUL and the x; built from the literal alone, the string
  // would end at the NUL. A file call that stopped there would find Inbox and accept the path, so
  // the test asks for a failure of whatever kind.
  Result<std::string> checked = check_watch_folder_path(at("Inbox") + std::string("\0x", 2));
  EXPECT_FALSE(checked.ok());
}

TEST(ResolveWatchPresetIds, ChoicesToIds) {
  using Choices = std::optional<FolderPresetOptions>;
  struct Case {
    Choices choices;
    std::optional<std::string> ids;  // compact JSON; none for no object
  };
  // Absent choices, an empty struct and three blank choices all end as no object rather than {}.
  // In the mixed row "  web small " is trimmed and matches the name "Web Small" without regard to
  // case, giving v-web, while "a-std" matches no name and is found as an id.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {FolderPresetOptions{}, std::nullopt},
      {FolderPresetOptions{"", " ", "\t\u3000"}, std::nullopt},
      {FolderPresetOptions{std::nullopt, "Standard", std::nullopt}, R"({"image":"i-std"})"},
      {FolderPresetOptions{" Default ", "DEFAULT", "default"}, R"({"video":"default","image":"default","audio":"default"})"},
      {FolderPresetOptions{"  web small ", std::nullopt, "a-std"}, R"({"video":"v-web","audio":"a-std"})"},
      {FolderPresetOptions{"", "i-std", std::nullopt}, R"({"image":"i-std"})"},
      // The word default never looks at the presets, even with none of that media type.
      {FolderPresetOptions{std::nullopt, std::nullopt, "Default"}, R"({"audio":"default"})"},
  };
  for (const Case& c : cases) {
    auto ids = resolve_watch_preset_ids(settings(), c.choices);
    ASSERT_TRUE(ids.ok()) << ids.error().message;
    // Two layers are unwrapped here: the result, already known to be ok, and then the optional
    // inside it, which says whether there is an object to send.
    if (c.ids) {
      ASSERT_TRUE(ids->has_value()) << *c.ids;
      EXPECT_EQ(json_compact(**ids), *c.ids);
    } else {
      EXPECT_FALSE(ids->has_value()) << json_compact(ids->value_or(Json()));
    }
  }
}

TEST(ResolveWatchPresetIds, TheFirstUnknownChoiceFails) {
  // Both the video and the audio choice are unknown. Video is resolved first, so its error is the
  // one returned, and the message quotes the trimmed "Nope".
  auto failed = resolve_watch_preset_ids(settings(), FolderPresetOptions{" Nope ", std::nullopt, "Nothing"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code_word(), "unknownPreset");
  EXPECT_EQ(failed.error().exit_code, 2);
  EXPECT_EQ(failed.error().message,
            "There is no video preset named \"Nope\". The video presets are \"Web Small\", \"Standard\".");

  Settings no_audio = settings();
  // Removes the audio preset. The name that would have matched now fails, and the message's list
  // of presets is empty.
  no_audio.presets.pop_back();
  auto none = resolve_preset_id_or_default(no_audio, "audio", "Podcast");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "There is no audio preset named \"Podcast\". The audio presets are .");
}

// Both checks run on every row, independently of each other, so a row can fail one and pass the
// other.
TEST(WatchChangeChecks, TargetAndChange) {
  const std::string target_message = "Give the watched folder's id (from list_watched_folders) or its path.";
  const std::string change_message = "Give enabled, videoPreset, imagePreset or audioPreset to update.";
  struct Case {
    WatchedFolderChange change;
    bool target_ok;
    bool change_ok;
  };
  // The initialisers go in the order id, path, enabled, presets. An options struct with no choice
  // set is no change, whereas one holding an empty image choice is, because only presence is
  // tested.
  const Case cases[] = {
      {{}, false, false},
      {{" \t", std::nullopt, true, std::nullopt}, false, true},
      {{std::nullopt, "\u3000", false, std::nullopt}, false, true},
      {{" 3f2a ", std::nullopt, std::nullopt, std::nullopt}, true, false},
      {{std::nullopt, "/x", std::nullopt, FolderPresetOptions{}}, true, false},
      {{"w1", std::nullopt, std::nullopt, FolderPresetOptions{std::nullopt, "", std::nullopt}}, true, true},
      {{"w1", "/x", false, std::nullopt}, true, true},
  };
  for (const Case& c : cases) {
    Status target = check_watch_target(c.change);
    EXPECT_EQ(target.ok(), c.target_ok);
    if (!target) {
      EXPECT_EQ(target.error().message, target_message);
      EXPECT_EQ(target.error().code_word(), "usage");
    }
    Status change = check_watch_update_change(c.change);
    EXPECT_EQ(change.ok(), c.change_ok);
    if (!change) {
      EXPECT_EQ(change.error().message, change_message);
    }
  }
}

TEST(WatchResultFromReply, UnreadableListsFail) {
  // The first three have no usable list: missing, null, or an object. Next, an entry lacks
  // isEnabled, and then a good entry is followed by a number, which shows that one bad entry fails
  // the whole list. The last two are not objects at all, so looking up the key must cope with an
  // array and a string.
  const char* replies[] = {
      R"({"type":"watchedFolderAdded","added":true})",
      R"({"type":"x","watchedFolders":null})",
      R"({"type":"x","watchedFolders":{}})",
      R"({"type":"x","watchedFolders":[{"id":"w","path":"/a"}]})",
      R"({"type":"x","watchedFolders":[{"id":"w","path":"/a","isEnabled":true},3]})",
      R"([{"id":"w","path":"/a","isEnabled":true}])",
      R"("watchedFolders")",
  };
  for (const char* reply : replies) {
    auto result = watch_result_from_reply(settings(), parse_or_fail(reply));
    ASSERT_FALSE(result.ok()) << reply;
    EXPECT_EQ(result.error().message, "Vellamora sent watched folders this command line cannot read.");
    EXPECT_EQ(result.error().code_word(), "appUnavailable");
    EXPECT_EQ(result.error().exit_code, 4);
  }
}

TEST(WatchResultFromReply, FolderAndFlags) {
  // Two entries share the id w2 but differ in path, which shows which of them the reply's folderId
  // picks.
  const std::string folders =
      R"("watchedFolders":[{"id":"w1","path":"/nowhere/a","isEnabled":true},)"
      R"({"id":"w2","path":"/nowhere/b","isEnabled":false,"presetIds":{"video":"v-web"}},)"
      R"({"id":"w2","path":"/nowhere/c","isEnabled":true}])";
  struct Case {
    std::string extra;
    std::vector<std::string> keys;  // after watchedFolders
    std::optional<std::string> folder_path;
  };
  // The first row drops the null "updated". An unknown id and a numeric one both leave "folder"
  // out without failing. In the last row the reply lists removed, updated, added, yet the result
  // has them as added, updated, removed; "other" is not carried over.
  const Case cases[] = {
      {R"(,"folderId":"w2","added":true,"updated":null)", {"folder", "added"}, "/nowhere/b"},
      {R"(,"folderId":"w9","removed":false)", {"removed"}, std::nullopt},
      {R"(,"folderId":2,"removed":null,"updated":{"n":1})", {"updated"}, std::nullopt},
      {R"(,"removed":"yes","updated":0,"added":[],"other":1)", {"added", "updated", "removed"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string text = R"({"type":"watchedFolderChanged",)" + folders + c.extra + "}";
    auto result = watch_result_from_reply(settings(), parse_or_fail(text));
    ASSERT_TRUE(result.ok()) << text;
    // Iterating gives the keys in the order they were inserted, so this compares the order as well
    // as the set.
    std::vector<std::string> keys;
    for (const auto& [key, value] : result->items()) keys.push_back(key);
    std::vector<std::string> expected = {"watchedFolders"};
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(keys, expected) << text;
    ASSERT_EQ((*result)["watchedFolders"].size(), 3u);
    const Json& list = (*result)["watchedFolders"];
    // "exists" is not in the reply; finding it here shows that the list holds described entries.
    EXPECT_EQ(list[1]["presetIds"]["video"], "v-web");
    EXPECT_EQ(list[1]["exists"], false);
    if (c.folder_path) {
      // The first matching entry, as described, not the app's record.
      EXPECT_EQ((*result)["folder"], list[1]);
      EXPECT_EQ((*result)["folder"]["path"], *c.folder_path);
    }
  }
  // The nested object puts b before a, so a copy that sorted its keys would fail.
  auto copied = watch_result_from_reply(settings(), parse_or_fail("{" + folders + R"(,"updated":{"b":1,"a":[2]}})"));
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(json_compact((*copied)["updated"]), R"({"b":1,"a":[2]})");
  // An empty list is a valid answer, unlike a missing one, and adds no other key.
  auto empty = watch_result_from_reply(settings(), parse_or_fail(R"({"watchedFolders":[]})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(json_compact(*empty), R"({"watchedFolders":[]})");
}

}  // namespace
}  // namespace vellamora
