/*
 * Checks, table by table, how JSON arguments become a change record or a refusal, without running
 * any watch operation. Each row's text goes through parsed() into the function under test, and the
 * outcome is compared with an expected record or an exact message. The later two tests single out
 * enabled: which values it accepts, and at which point among the other checks a bad one is
 * refused.
 */
#include "mcp/watched_folder_tool.h"

#include <gtest/gtest.h>

namespace vellamora {
namespace {

using Action = WatchedFolderToolAction;

// A text that does not parse records a failure naming it and yields a default Json, so the rest of
// the table still runs.
Json parsed(std::string_view text) {
  JsonParseOutcome outcome = parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat);
  EXPECT_TRUE(outcome.ok()) << text;
  return outcome.ok() ? *outcome.value : Json();
}

// Messages are compared whole, so a change to the wording in the checks has to be repeated here.
constexpr const char* kGiveChange = "Give enabled, videoPreset, imagePreset or audioPreset to update.";
constexpr const char* kGiveTarget = "Give the watched folder's id (from list_watched_folders) or its path.";

TEST(WatchedFolderTool, PresetArguments) {
  struct Case {
    const char* arguments;
    std::optional<FolderPresetOptions> presets;
  } cases[] = {
      {R"({})", std::nullopt},
      {R"([{"videoPreset": "Web"}])", std::nullopt},
      {R"({"videoPreset": " ", "imagePreset": 3, "audioPreset": null})", std::nullopt},
      {R"({"videoPreset": ["Web"], "VideoPreset": "Web", "preset": "Web"})", std::nullopt},
      {R"({"imagePreset": "\u3000Small Web\t"})", FolderPresetOptions{std::nullopt, "Small Web", std::nullopt}},
      {R"({"audioPreset": " DEFAULT ", "videoPreset": "", "imagePreset": "i-1"})",
       FolderPresetOptions{std::nullopt, "i-1", "DEFAULT"}},
  };
  // Expected records list video, image and audio in that order, whatever the order of the keys in
  // the JSON.
  for (const Case& c : cases) EXPECT_EQ(folder_preset_arguments(parsed(c.arguments)), c.presets) << c.arguments;
}

// Expected changes are written as id, path, enabled, presets. Several rows carry arguments their
// action does not read, such as an id for add or a preset for remove, and expect them to be
// missing from the change.
TEST(WatchedFolderTool, ChangeFromArguments) {
  struct Case {
    Action action;
    const char* arguments;
    std::optional<WatchedFolderChange> change;  // none: fails with `message`
    const char* message = nullptr;
  } cases[] = {
      {Action::List, R"({"path": "/x", "id": "w1"})", WatchedFolderChange{}},
      {Action::List, R"(null)", WatchedFolderChange{}},

      {Action::Add, R"({})", std::nullopt, "Give path."},
      {Action::Add, R"({"path": " \t"})", std::nullopt, "Give path."},
      {Action::Add, R"({"path": 5, "id": "w1"})", std::nullopt, "Give path."},
      {Action::Add, R"(["/x"])", std::nullopt, "Give path."},
      // The folder itself is checked later, on disk: a relative path passes here.
      {Action::Add, R"({"path": " in/box/ ", "id": "w1", "enabled": null})",
       WatchedFolderChange{std::nullopt, "in/box/", std::nullopt, std::nullopt}},
      {Action::Add, R"({"path": "/x", "enabled": false, "videoPreset": " Web "})",
       WatchedFolderChange{std::nullopt, "/x", false, FolderPresetOptions{"Web", std::nullopt, std::nullopt}}},

      {Action::Update, R"({})", std::nullopt, kGiveChange},
      {Action::Update, R"(5)", std::nullopt, kGiveChange},
      {Action::Update, R"({"id": "w1"})", std::nullopt, kGiveChange},
      {Action::Update, R"({"id": "w1", "enabled": null, "videoPreset": "  "})", std::nullopt, kGiveChange},
      {Action::Update, R"({"enabled": true})", std::nullopt, kGiveTarget},
      {Action::Update, R"({"id": 7, "enabled": true})", std::nullopt, kGiveTarget},
      {Action::Update, R"({"id": " ", "path": "", "audioPreset": "Podcast"})", std::nullopt, kGiveTarget},
      {Action::Update, R"({"id": " w1 ", "enabled": false})",
       WatchedFolderChange{"w1", std::nullopt, false, std::nullopt}},
      // The path is the app's to match: trimmed, but neither made absolute nor cut.
      {Action::Update, R"({"id": "w1", "path": " box/ ", "imagePreset": "default"})",
       WatchedFolderChange{"w1", "box/", std::nullopt, FolderPresetOptions{std::nullopt, "default", std::nullopt}}},

      {Action::Remove, R"({})", std::nullopt, kGiveTarget},
      {Action::Remove, R"({"id": " ", "path": "\t"})", std::nullopt, kGiveTarget},
      {Action::Remove, R"({"id": ["w1"], "enabled": true})", std::nullopt, kGiveTarget},
      {Action::Remove, R"({"path": " /x/ ", "enabled": true, "videoPreset": "Web"})",
       WatchedFolderChange{std::nullopt, "/x/", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    Result<WatchedFolderChange> got = watched_folder_change_from_arguments(parsed(c.arguments), c.action);
    // The label starts with the action's number, 2 for an update, because the same arguments, such
    // as {}, appear under several actions.
    const std::string label = std::to_string(static_cast<int>(c.action)) + " " + c.arguments;
    if (c.change) {
      // ASSERT ends the test here, since a failed result has no change for the next line to
      // compare; the remaining rows are then not run.
      ASSERT_TRUE(got) << label << ": " << got.error().message;
      EXPECT_EQ(*got, *c.change) << label;
    } else {
      ASSERT_FALSE(got) << label;
      EXPECT_EQ(got.error().message, c.message) << label;
      // Every refusal in the table is a usage error with exit code 2, whichever check raised it.
      EXPECT_EQ(got.error().code_word(), "usage") << label;
      EXPECT_EQ(got.error().exit_code, 2) << label;
    }
  }
}

constexpr const char* kEnabledKind = "enabled must be true or false.";

TEST(WatchedFolderTool, EnabledIsTrueFalseOrNotGiven) {
  // Each base is an object left open for the loops to finish: {"path": "/x" gains , "enabled": 0
  // and the closing brace. A base pairs with the action at the same index and already names the
  // folder, so a refusal can be pinned on enabled.
  const char* bases[] = {R"({"path": "/x")", R"({"id": "w1")"};
  const Action actions[] = {Action::Add, Action::Update};
  for (int i = 0; i < 2; ++i) {
    // Nothing is converted to a boolean: the texts "true" and "false", the numbers 0 and 1 and
    // empty containers are all refused.
    for (const char* value : {R"("true")", "0", "1", "[]", "{}", R"("false")"}) {
      const std::string arguments = std::string(bases[i]) + R"(, "enabled": )" + value + "}";
      Result<WatchedFolderChange> got = watched_folder_change_from_arguments(parsed(arguments), actions[i]);
      ASSERT_FALSE(got) << arguments;
      EXPECT_EQ(got.error().message, kEnabledKind) << arguments;
      EXPECT_EQ(got.error().code_word(), "usage") << arguments;
      EXPECT_EQ(got.error().exit_code, 2) << arguments;
    }
    const struct {
      const char* value;
      std::optional<bool> read;
    } accepted[] = {{"true", true}, {"false", false}, {"null", std::nullopt}};
    for (const auto& c : accepted) {
      // An update with enabled null has nothing to change; a preset choice keeps it going.
      const std::string arguments = std::string(bases[i]) + R"(, "videoPreset": "Web", "enabled": )" + c.value + "}";
      Result<WatchedFolderChange> got = watched_folder_change_from_arguments(parsed(arguments), actions[i]);
      ASSERT_TRUE(got) << arguments << ": " << got.error().message;
      EXPECT_EQ(got->enabled, c.read) << arguments;
    }
  }
}

// Fixes the order of the checks: add asks for its path before it looks at enabled, while update
// looks at enabled before asking for a change or a folder.
TEST(WatchedFolderTool, EnabledRefusedWhereItIsRead) {
  struct Case {
    Action action;
    const char* arguments;
    const char* message;  // none: the change is made
  } cases[] = {
      {Action::Add, R"({"enabled": "yes"})", "Give path."},
      {Action::Add, R"({"path": "relative", "enabled": "yes"})", kEnabledKind},
      // Before the checks that combine arguments.
      {Action::Update, R"({"enabled": "false"})", kEnabledKind},
      {Action::Update, R"({"enabled": 0, "videoPreset": "Web"})", kEnabledKind},
      {Action::Update, R"({"id": "w1", "enabled": "true", "videoPreset": " "})", kEnabledKind},
      // Remove and list never read it.
      {Action::Remove, R"({"id": "w1", "enabled": "yes"})", nullptr},
      {Action::List, R"({"enabled": "yes"})", nullptr},
  };
  for (const Case& c : cases) {
    Result<WatchedFolderChange> got = watched_folder_change_from_arguments(parsed(c.arguments), c.action);
    const std::string label = std::to_string(static_cast<int>(c.action)) + " " + c.arguments;
    if (c.message) {
      ASSERT_FALSE(got) << label;
      EXPECT_EQ(got.error().message, c.message) << label;
    } else {
      // Only success matters here; the contents of these changes are covered by the table in
      // ChangeFromArguments.
      EXPECT_TRUE(got) << label;
    }
  }
}

}  // namespace
}  // namespace vellamora
