/*
 * Covers the parts of the requests that need no running app: the exact JSON sent, the existence
 * checks made before connecting, and the conversion of inputs to absolute text. The existence
 * tests use real files in a temporary folder, and the path tests build their expectations from the
 * host's own separator and absolute form.
 */
#include "system/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "testing/temp_folder.h"

namespace vellamora {
namespace {

// The cases keep null apart from 0 for both counts, show that the largest 64-bit count is written
// digit for digit, and show that repeated inputs are sent repeated.
TEST(InfoRequests, WireForms) {
  const std::pair<Json, const char*> cases[] = {
      {capabilities_request(), R"({"type":"getCapabilities"})"},
      {clear_cache_request(), R"({"type":"clearCache"})"},
      {clear_history_request(), R"({"type":"clearHistory"})"},
      {queue_request(), R"({"type":"getQueue"})"},
      {queue_action_request("pause"), R"({"type":"queueAction","action":"pause"})"},
      {logs_request(std::nullopt), R"({"type":"getLogs","tail":null})"},
      {logs_request(0), R"({"type":"getLogs","tail":0})"},
      {history_request(std::nullopt), R"({"type":"getHistory","limit":null})"},
      {history_request(0), R"({"type":"getHistory","limit":0})"},
      {history_request(UINT64_MAX), R"({"type":"getHistory","limit":18446744073709551615})"},
      {inspect_request({"C:\\m\\a.mov", "C:\\m\\a.mov", "/b"}), R"({"type":"inspect","inputs":["C:\\m\\a.mov","C:\\m\\a.mov","/b"]})"},
      {inspect_request({}), R"({"type":"inspect","inputs":[]})"},
  };
  // Comparing compact text rather than Json values also fixes the order of the keys.
  for (const auto& [request, want] : cases) EXPECT_EQ(json_compact(request), want);
}

// A folder holding the file clip.mov and the folder "folder".
class InspectInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_folder("folder");
    dir_.make_file("clip.mov", "x");
  }
  std::string at(const char* name) const { return dir_.at(name); }
  // GoogleTest makes a new fixture object for each test, so each gets its own folder object,
  // filled by SetUp.
  testing::TempFolder dir_{"inspect"};
};

TEST_F(InspectInputs, MissingOnesAreNamedInOrderWithDuplicates) {
  // gone.mov is listed twice to show that duplicates are kept, and clip.mov/inner asks for
  // something below a plain file.
  const std::vector<std::string> inputs = {at("gone.mov"), at("clip.mov"), at("folder"), at("gone.mov"),
                                           at("clip.mov/inner")};
  EXPECT_EQ(missing_inspect_inputs(inputs),
            (std::vector<std::string>{at("gone.mov"), at("gone.mov"), at("clip.mov/inner")}));
  EXPECT_TRUE(missing_inspect_inputs({at("clip.mov"), at("folder")}).empty());
}

TEST_F(InspectInputs, ChecksBeforeTheAppIsContacted) {
  Status none = check_inspect_inputs({});
  // Stops the test if the check passed, because there would be no error to read below.
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "Give at least one file or folder to inspect. Run vellamora --help.");
  EXPECT_EQ(none.error().code_word(), "usage");
  EXPECT_EQ(none.error().exit_code, 2);

  // The existing file sits between two missing ones, so the message must leave it out and keep the
  // order of the others.
  Status missing = check_inspect_inputs({at("a.mov"), at("clip.mov"), at("b.png")});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "Does not exist: " + at("a.mov") + ", " + at("b.png"));
  EXPECT_EQ(missing.error().code_word(), "missingInput");
  EXPECT_EQ(missing.error().exit_code, 2);

  EXPECT_TRUE(check_inspect_inputs({at("clip.mov"), at("folder")}).ok());
}

TEST(AbsoluteInputTexts, SameOrderAndCountEachMadeAbsolute) {
  const std::string sep(1, platform::preferred_separator());
  // Taking the base from absolutize_path gives it the host's form, with a drive on Windows, so the
  // same expectations hold on other systems.
  const std::string base = platform::absolutize_path("base");  // an absolute folder of the host
  const std::vector<std::string> texts =
      absolute_input_texts({base + sep + "." + sep + "a.mov", "clip.mov", base + sep + "a.mov"});
  ASSERT_EQ(texts.size(), 3u);
  // The "." part is dropped, which makes the first and third inputs come out equal; both are kept.
  EXPECT_EQ(texts[0], base + sep + "a.mov");
  EXPECT_TRUE(platform::path_is_absolute(texts[1])) << texts[1];
  EXPECT_EQ(texts[1], platform::absolutize_path("clip.mov"));
  EXPECT_EQ(texts[2], texts[0]);
  // A part that is not valid UTF-8 shows as U+FFFD.
  EXPECT_EQ(absolute_input_text(base + sep + "caf\xe9.mov"), base + sep + "caf\xef\xbf\xbd.mov");
}

}  // namespace
}  // namespace vellamora
