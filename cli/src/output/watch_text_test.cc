/*
 * Pins the exact text of the watched folder list and of the change sentences, with well-formed
 * results and with members that are missing or of the wrong type. The two JSON constants are
 * single folder objects, which the tests splice into larger documents before parsing. Only the
 * string-building functions are called, so nothing is written to the console.
 */
#include "output/watch_text.h"

#include <gtest/gtest.h>

#include "testing/json.h"

namespace vellamora {
namespace {

using testing::parse_or_fail;

// Has members the text never uses, such as exists, presetIds and canSave, so it also shows that
// extra ones are ignored.
const char* kWatched =
    R"({"id":"w1","path":"/media/Inbox","name":"Inbox","isEnabled":true,"isWatched":true,"exists":true,)"
    R"("presetIds":{"video":"v-web","image":"default","audio":"default"},)"
    R"("presets":{"video":{"id":"v-web","name":"Web Small"},"image":{"id":"i-std","name":"Standard"},)"
    R"("audio":{"id":"a-std","name":"Podcast"}},"canSave":true,"warnings":[]})";

// Enabled but not watched, with no audio preset, so that slot prints "?". The warnings hold three
// known codes, one unknown code that prints as it is, and the number 7, which is skipped because
// it is not a string.
const char* kMissing =
    R"({"id":"w2","path":"/media/Gone","name":"Gone","isEnabled":true,"isWatched":false,"exists":false,)"
    R"("presets":{"video":{"id":"v","name":"Standard"},"image":{"id":"i","name":"Standard"}},"canSave":false,)"
    R"("warnings":["missingFolder","saveLocation","menuBarIconOff","somethingNew",7]})";

TEST(WatchText, FolderBlocks) {
  // Two odd entries follow the real folders: an object whose isWatched, presets and warnings have
  // the wrong types, and the bare number 5. Both must print as the same block of marks, with the
  // state "off" and no warning lines.
  Json list = parse_or_fail(std::string(R"({"watchedFolders":[)") + kWatched + "," + kMissing +
                    R"(,{"isWatched":"yes","isEnabled":false,"presets":[],"warnings":"missingFolder"},5]})");
  EXPECT_EQ(watched_folders_text(list),
            "* Inbox  [watching]\n"
            "    /media/Inbox\n"
            "    id: w1\n"
            "    video: Web Small \u00b7 image: Standard \u00b7 audio: Podcast\n"
            "  Gone  [not watching]\n"
            "    /media/Gone\n"
            "    id: w2\n"
            "    video: Standard \u00b7 image: Standard \u00b7 audio: ?\n"
            "    ! the folder is missing\n"
            "    ! its presets ask where to save, so it is not watched (choose presets that save automatically)\n"
            "    ! the menu bar / tray icon is off, so it is not watched (Settings > General)\n"
            "    ! somethingNew\n"
            "  ?  [off]\n"
            "    ?\n"
            "    id: ?\n"
            "    video: ? \u00b7 image: ? \u00b7 audio: ?\n"
            "  ?  [off]\n"
            "    ?\n"
            "    id: ?\n"
            "    video: ? \u00b7 image: ? \u00b7 audio: ?\n"
            "\n"
            "Update or remove with: vellamora watch update|remove <id or folder>\n");
}

TEST(WatchText, NoFolders) {
  EXPECT_EQ(watched_folders_text(parse_or_fail(R"({"watchedFolders":[]})")),
            "No watched folders.\nAdd one with: vellamora watch add <folder>\n");
  // In each of these the list is absent or not an array, so the hint on adding a folder must not
  // appear.
  for (const char* odd : {"{}", R"({"watchedFolders":null})", R"({"watchedFolders":{}})", "[]"}) {
    EXPECT_EQ(watched_folders_text(parse_or_fail(odd)), "No watched folders.\n") << odd;
  }
}

TEST(WatchText, ChangeSentences) {
  // A fragment, not a whole document: the key and its object, ready to be joined with other
  // members.
  const std::string folder = std::string(R"("folder":)") + kWatched;
  struct Case {
    const char* action;
    std::string members;
    const char* sentence;
  };
  // The text "true" for added must read as not added, and a numeric folder name must fall back to
  // the wording without a name. An update gives the same sentence even when updated is false,
  // because that member is not read.
  const Case cases[] = {
      {"add", folder + R"(,"added":true)", "Added Inbox to watched folders."},
      {"add", R"("added":true)", "Added the folder to watched folders."},
      {"add", folder + R"(,"added":false)", "Inbox is already watched."},
      {"add", folder + R"(,"added":"true")", "Inbox is already watched."},
      {"add", "", "The folder is already watched."},
      {"add", R"("folder":{"name":3},"added":true)", "Added the folder to watched folders."},
      {"update", folder + R"(,"updated":false)", "Updated Inbox."},
      {"update", "", "Updated the watched folder."},
      {"remove", folder + R"(,"removed":true)", "Removed the folder from watched folders."},
      {"remove", R"("removed":false)", "No watched folder matched; nothing was removed."},
      {"remove", "", "No watched folder matched; nothing was removed."},
  };
  for (const Case& c : cases) {
    // The comma is added only when members follow, since one left before the closing brace would
    // make the JSON invalid.
    std::string members = c.members.empty() ? "" : "," + c.members;
    Json result = parse_or_fail(R"({"watchedFolders":[])" + members + "}");
    EXPECT_EQ(watch_change_text(result, c.action),
              std::string(c.sentence) + "\n\nNo watched folders.\nAdd one with: vellamora watch add <folder>\n")
        << c.action << " " << c.members;
  }
  // With an action word that has no sentence, the empty line and the list remain.
  EXPECT_EQ(watch_change_text(parse_or_fail(R"({"watchedFolders":[]})"), "frob"),
            "\nNo watched folders.\nAdd one with: vellamora watch add <folder>\n");
}

}  // namespace
}  // namespace vellamora
