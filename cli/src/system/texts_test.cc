/*
 * Checks the exact text made from literal JSON replies. Each reply is parsed, given to one builder
 * and compared with the whole expected string, so a changed space or newline fails. Most tests are
 * tables that mix missing keys, values of the wrong kind and odd numbers, and they stream the
 * input so that a failure names its row. Values that are too long to spell out, or that JSON
 * cannot express, are checked by length and first character or built directly.
 */
#include "system/texts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

namespace vellamora {
namespace {

// The expected text is a std::string because many rows join it from shared pieces at run time.
struct TextCase {
  const char* reply;  // JSON text, parsed as the app's reply would be
  std::string want;
};

// The lines for a reply whose thread and encoder fields are absent or unusable. A row that expects
// them shows that its odd value was treated as if it were not there.
const std::string kCpuDefault = "CPU threads: 0 available (global limit: all, per-run: --cpu-threads=<n>)\n";
const std::string kEncodersDefault = "Hardware encoders: none (global setting: off)\n";

TEST(CapabilitiesText, AFullReply) {
  // The keys "type" and "extra" are not read and must leave no trace in the text. In the raw
  // string a double backslash is JSON's escape for one backslash, which the expected C++ literals
  // below also stand for.
  const char* reply = R"({"type": "capabilities", "version": "2.1.0", "platform": {"os": "windows", "arch": "x86_64"},
      "cpuThreads": {"available": 16, "globalLimit": 4}, "hardwareEncoders": ["h264_nvenc", "hevc_nvenc"],
      "hardwareEncodingGlobalEnabled": true, "logFilePath": "C:\\logs\\app.log",
      "cache": {"canClear": false, "blockReason": "a job is running"}, "extra": 1})";
  EXPECT_EQ(capabilities_text(Json::parse(reply)),
            "Vellamora 2.1.0 (windows/x86_64)\n"
            "CPU threads: 16 available (global limit: 4, per-run: --cpu-threads=<n>)\n"
            "Hardware encoders: h264_nvenc, hevc_nvenc (global setting: on)\n"
            "Log file: C:\\logs\\app.log\n"
            "Cache: busy (a job is running)\n");
}

TEST(CapabilitiesText, MissingAndWrongKindFields) {
  const std::string head = "Vellamora ? (?/?)\n";
  // These rows fix what counts as usable. A thread count of 4.0 is turned down although it is
  // whole, while 0 is kept. The text "true" and the number 1 are not flags. Non-texts are dropped
  // from a list of encoders without losing the rest, and an empty log path is still a text, so its
  // line is printed.
  const TextCase cases[] = {
      {"null", head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {"[]", head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {R"({"version": 2, "platform": {"os": null, "arch": ["x"]}})",
       head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {R"({"platform": "windows/x86_64", "cpuThreads": {"available": 8}})",
       head + "CPU threads: 8 available (global limit: all, per-run: --cpu-threads=<n>)\n" + kEncodersDefault +
           "Cache: busy\n"},
      {R"({"cpuThreads": {"available": -2, "globalLimit": 0}})",
       head + "CPU threads: 0 available (global limit: 0, per-run: --cpu-threads=<n>)\n" + kEncodersDefault +
           "Cache: busy\n"},
      {R"({"cpuThreads": {"available": 4.0, "globalLimit": 2.5}})", head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {R"({"cpuThreads": {"globalLimit": -1}})", head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {R"({"cpuThreads": 8, "hardwareEncoders": ["a", 3, "b"]})",
       head + kCpuDefault + "Hardware encoders: a, b (global setting: off)\n" + "Cache: busy\n"},
      {R"({"hardwareEncoders": [], "hardwareEncodingGlobalEnabled": "true"})",
       head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {R"({"hardwareEncoders": [1, null], "hardwareEncodingGlobalEnabled": 1})",
       head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {R"({"hardwareEncoders": "nvenc", "logFilePath": null, "cache": {"canClear": true, "blockReason": "x"}})",
       head + kCpuDefault + kEncodersDefault + "Cache: ready to clear (vellamora cache clear)\n"},
      {R"({"logFilePath": "", "cache": {"canClear": "true", "blockReason": "busy now"}})",
       head + kCpuDefault + kEncodersDefault + "Log file: \nCache: busy (busy now)\n"},
      {R"({"logFilePath": 3, "cache": {"blockReason": 5}})", head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
      {R"({"cache": "clear"})", head + kCpuDefault + kEncodersDefault + "Cache: busy\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(capabilities_text(Json::parse(c.reply)), c.want) << c.reply;
}

TEST(InspectText, FilesOfEachKind) {
  // The image carries basicInfo.dimensions, a duration and an audio list to show that none of them
  // is read for images. The audio file has a frame rate but no dimensions, so the rate is not
  // printed, and its one video stream has no codecName, so there is no video line.
  const char* reply = R"({"type": "inspect", "files": [
      {"path": "C:\\m\\clip.mov", "mediaType": "video", "metadata": {"size": 2000000},
       "basicInfo": {"dimensions": [1920, 1080, 7], "fps": 29.97, "duration": 12.5},
       "videoStreams": [{"codecName": "h264"}, {"codecName": 5}, "x", {"codecName": "hevc"}],
       "audioStreams": [{}, {}], "subtitleStreams": [{}], "dynamicRange": {"dynamicRange": "HDR10"}},
      {"path": "C:\\m\\p.png", "mediaType": "image", "metadata": {"size": 999},
       "dimensions": {"width": 800}, "basicInfo": {"height": 600, "dimensions": [1, 2], "duration": 3},
       "audioStreams": [], "dynamicRange": {"dynamicRange": "SDR"}},
      {"path": "C:\\m\\a.mp3", "mediaType": "audio", "basicInfo": {"duration": 30, "fps": 1},
       "audioStreams": [], "subtitleStreams": [], "videoStreams": [{"codec": "mjpeg"}]}
    ], "unsupported": ["C:\\m\\notes.txt", 4, "C:\\m\\x.doc"]})";
  // The sizes show units of 1024: 2000000 / 1024 / 1024 is about 1.907, printed as 1.9 MB, while
  // 999 stays in bytes. The third file has no size, so only its kind stands in the brackets.
  EXPECT_EQ(inspect_text(Json::parse(reply)),
            "C:\\m\\clip.mov  [video, 1.9 MB]\n"
            "  dimensions: 1920x1080 @ 29.97 fps\n"
            "  duration: 12.50s\n"
            "  video: h264, hevc\n"
            "  audio tracks: 2\n"
            "  subtitles: 1 track(s)\n"
            "  dynamic range: HDR10\n"
            "C:\\m\\p.png  [image, 999 B]\n"
            "  dimensions: 800x600\n"
            "  dynamic range: SDR\n"
            "C:\\m\\a.mp3  [audio]\n"
            "  duration: 30.00s\n"
            "  audio tracks: 0\n"
            "Unsupported: C:\\m\\notes.txt, C:\\m\\x.doc\n");
}

TEST(InspectText, MissingAndWrongKindFields) {
  const std::string none = "No supported media files found.\n";
  // A bad value drops as little as it can. A size of 1.5 loses only the size, and a width of 8.5
  // gives way to basicInfo's 9 while the height of 6 stays, making 9x6. A pair with one bad half
  // loses the whole dimensions line, and the frame rate with it.
  const TextCase cases[] = {
      {"null", none},
      {R"({"files": {}, "unsupported": []})", none},
      {R"({"files": [], "unsupported": ["C:\\a.txt"]})", none + "Unsupported: C:\\a.txt\n"},
      {R"({"unsupported": [1, null]})", none + "Unsupported: \n"},
      {R"({"unsupported": "C:\\a.txt"})", none},
      // An element that is no object, and one whose fields are all of other kinds.
      {R"({"files": [3]})", "?  [?]\n"},
      {R"({"files": [{"path": 1, "mediaType": null, "metadata": {"size": -5}, "basicInfo": [],
          "dynamicRange": "HDR", "audioStreams": {}, "subtitleStreams": 2}]})",
       "?  [?]\n"},
      {R"({"files": [{"path": "a", "mediaType": "video", "metadata": {"size": 1.5}}]})", "a  [video]\n"},
      // "Image" is not "image": its basicInfo list is read, not its dimensions object.
      {R"({"files": [{"path": "a", "mediaType": "Image", "dimensions": {"width": 8, "height": 6},
          "basicInfo": {"dimensions": [4, 3]}}]})",
       "a  [Image]\n  dimensions: 4x3\n"},
      {R"({"files": [{"path": "a", "mediaType": "image", "dimensions": {"width": 8}}]})", "a  [image]\n"},
      {R"({"files": [{"path": "a", "mediaType": "image", "dimensions": {"width": 8.5, "height": 6},
          "basicInfo": {"width": 9}}]})",
       "a  [image]\n  dimensions: 9x6\n"},
      {R"({"files": [{"path": "a", "mediaType": "video", "basicInfo": {"dimensions": [1920], "fps": 30}}]})",
       "a  [video]\n"},
      {R"({"files": [{"path": "a", "mediaType": "video", "basicInfo": {"dimensions": [1920, "1080"], "fps": 30}}]})",
       "a  [video]\n"},
      {R"({"files": [{"path": "a", "mediaType": "video", "basicInfo": {"dimensions": [1920, 1080], "fps": 30}}]})",
       "a  [video]\n  dimensions: 1920x1080 @ 30.00 fps\n"},
      {R"({"files": [{"path": "a", "mediaType": "video", "basicInfo": {"dimensions": [2, 1], "fps": "30",
          "duration": "12"}}]})",
       "a  [video]\n  dimensions: 2x1\n"},
      {R"({"files": [{"path": "a", "mediaType": "video", "videoStreams": [{"codecName": null}, 7]}]})",
       "a  [video]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(inspect_text(Json::parse(c.reply)), c.want) << c.reply;
}

TEST(InspectText, TwoDecimalsOfHugeNumbers) {
  // A frame rate of -0.004 rounds to zero at two decimals but keeps its sign, unlike a queue's
  // progress, where a negative zero becomes "0".
  const std::string text = inspect_text(Json::parse(
      R"({"files": [{"path": "a", "mediaType": "video", "basicInfo": {"duration": 1e300, "dimensions": [1, 1],
          "fps": -0.004}}]})"));
  EXPECT_NE(text.find("  dimensions: 1x1 @ -0.00 fps\n"), std::string::npos) << text;
  // Ends with the number's first digit, which is why the length below is measured from one
  // character before the prefix's end. The digits after it are not compared, as 1e300 has no exact
  // double and they are not all zeros.
  const std::string prefix = "  duration: 1";
  const std::size_t at = text.find(prefix);
  // Stops the test here, as the searches and sums below make no sense from npos.
  ASSERT_NE(at, std::string::npos) << text;
  // The search has to start at the duration line: the dimensions line before it ends in "fps",
  // which also matches "s" and a newline.
  const std::size_t end = text.find("s\n", at);
  ASSERT_NE(end, std::string::npos);
  // 301 digits before the point, two after it.
  EXPECT_EQ(end - (at + prefix.size() - 1), 304u);
  // The match begins at the "s", so the three characters before it are the point and the two
  // decimals.
  EXPECT_EQ(text.substr(end - 3, 3), ".00");
}

TEST(LogsText, PathAndLines) {
  // A table type of its own, as each row also needs the path_only argument. The first row shows
  // that non-texts are skipped, spaces around a line are kept, and an empty text becomes an empty
  // line, hence the two newlines at its end.
  const struct {
    const char* reply;
    bool path_only;
    std::string want;
  } cases[] = {
      {R"({"type": "logs", "path": "C:\\app.log", "lines": ["one", 2, "  three  ", null, ""]})", false,
       "Log file: C:\\app.log\none\n  three  \n\n"},
      {R"({"path": "C:\\app.log", "lines": ["one", "two"]})", true, "C:\\app.log\n"},
      {R"({"path": "C:\\app.log", "lines": "one"})", false, "Log file: C:\\app.log\n"},
      {R"({"path": 3, "lines": ["x"]})", false, "Log file: ?\nx\n"},
      {"[]", false, "Log file: ?\n"},
      {"null", true, "?\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(logs_text(Json::parse(c.reply), c.path_only), c.want) << c.reply;
}

TEST(HistoryText, EntriesAndTotals) {
  const std::string dot = " \xC2\xB7 ";
  const std::string full = "- [video" + dot + "drop" + dot + "Web] C:\\a.mov -> C:\\a-small.mp4\n";
  // What an entry with no usable field gives, be it a number, a text, null or a list.
  const std::string defaults = "- [?" + dot + "?" + dot + "Standard] ? -> (not saved)\n";
  const char* full_entry =
      R"({"mediaType": "video", "source": "drop", "presetName": "Web", "originalPath": "C:\\a.mov",
          "outputPath": "C:\\a-small.mp4", "extra": true})";
  // The total is pasted in as raw JSON, so a row can give it any kind, such as a quoted "40". An
  // empty string leaves the key out altogether.
  auto reply = [&](const std::string& entries, const std::string& total) {
    return "{\"type\": \"history\", \"entries\": [" + entries + "]" + (total.empty() ? "" : ", \"total\": " + total) +
           "}";
  };
  const struct {
    // Owns its text, unlike TextCase, because the lambda returns a temporary that a bare pointer
    // would not keep alive.
    std::string reply;
    std::string want;
  } cases[] = {
      {reply("", "5"), "No compression history.\n"},
      {R"({"total": 3})", "No compression history.\n"},
      {R"({"entries": {"a": 1}, "total": 3})", "No compression history.\n"},
      {"null", "No compression history.\n"},
      {reply(std::string(full_entry) + ", " + full_entry, ""), "Showing 2 of 2 history entries:\n" + full + full},
      {reply("1, 2", "2.5"), "Showing 2 of 2 history entries:\n" + defaults + defaults},
      {reply("1, 2", "-1"), "Showing 2 of 2 history entries:\n" + defaults + defaults},
      {reply("1, 2", "\"40\""), "Showing 2 of 2 history entries:\n" + defaults + defaults},
      {reply("1, 2, 3", "40"), "Showing 3 of 40 history entries:\n" + defaults + defaults + defaults},
      {reply(full_entry, "1"), "Showing 1 of 1 history entries:\n" + full},
      {reply(R"({"mediaType": "image", "source": 3, "presetName": null, "originalPath": "p.png"})", ""),
       "Showing 1 of 1 history entries:\n- [image" + dot + "?" + dot + "Standard] p.png -> (not saved)\n"},
      {reply("\"text\", null, []", "0"), "Showing 3 of 0 history entries:\n" + defaults + defaults + defaults},
  };
  for (const auto& c : cases) EXPECT_EQ(history_text(Json::parse(c.reply)), c.want) << c.reply;
}

TEST(QueueText, StateAndItems) {
  // The state needs a real true: "yes" and 1 both leave the queue idle. An item that is no object
  // is still counted and listed, so the three items of the fifth row give three lines, the last
  // two with a progress of 0.
  const TextCase cases[] = {
      {R"({"paused": true, "active": true, "items": []})", "Queue: 0 item(s) (paused)\n"},
      {R"({"type": "queue", "paused": false, "active": true,
          "items": [{"status": "compressing", "progress": 42.5, "path": "C:\\a.mov"}]})",
       "Queue: 1 item(s) (running)\n- [compressing 43%] C:\\a.mov\n"},
      {R"({"paused": "true", "active": "yes", "items": {}})", "Queue: 0 item(s) (idle)\n"},
      {"null", "Queue: 0 item(s) (idle)\n"},
      {R"({"active": 1, "items": [{"progress": 7}, 3, {"status": null, "path": 2, "progress": "50"}]})",
       "Queue: 3 item(s) (idle)\n- [? 7%] ?\n- [? 0%] ?\n- [? 0%] ?\n"},
      {R"({"items": [{"status": "waiting", "path": "b", "progress": null}, {"status": "done", "path": "c"}]})",
       "Queue: 2 item(s) (idle)\n- [waiting 0%] b\n- [done 0%] c\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(queue_text(Json::parse(c.reply)), c.want) << c.reply;
}

TEST(QueueText, ProgressRoundsHalfAwayFromZero) {
  // Results are not held to 0 to 100, so -0.6 gives -1. The last number is 2^64 - 1, which a
  // double cannot hold; the nearest one is 2^64, hence the final 6 in place of 5.
  const std::pair<const char*, const char*> cases[] = {
      {"42", "42"},    {"42.5", "43"},   {"42.4", "42"},  {"99.99", "100"}, {"-0.6", "-1"}, {"-0.5", "-1"},
      {"-0.4", "0"},   {"-0", "0"},      {"0.5", "1"},    {"2.5", "3"},     {"-2.5", "-3"}, {"7", "7"},
      {"1e2", "100"},  {"\"50\"", "0"},  {"null", "0"},   {"true", "0"},    {"[]", "0"},
      {"18446744073709551615", "18446744073709551616"},  // taken as a double
  };
  for (const auto& [value, want] : cases) {
    const Json progress = Json::parse(value);
    EXPECT_EQ(queue_progress_text(&progress), want) << value;
  }
  // A null pointer must read like a value that is no number.
  EXPECT_EQ(queue_progress_text(nullptr), "0");

  // Huge and non-finite values never pass through an integer type.
  const Json huge_value = Json::parse("1e300");
  const std::string huge = queue_progress_text(&huge_value);
  // 1e300 is a 1 with 300 places after it, so 301 digits.
  EXPECT_EQ(huge.size(), 301u);
  // Rules out a sign, a point and an exponent.
  EXPECT_EQ(huge.find_first_not_of("0123456789"), std::string::npos) << huge;
  EXPECT_EQ(huge[0], '1');
  const Json lowest_value = Json::parse("-1.7976931348623157e308");
  const std::string negative = queue_progress_text(&lowest_value);
  // The lowest double has 309 digits, and the minus sign makes 310, the longest text the function
  // can return.
  EXPECT_EQ(negative.size(), 310u);
  EXPECT_EQ(negative[0], '-');
  // JSON has no way to write these, so they are put into the value directly instead of being
  // parsed.
  for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    const Json progress = value;
    EXPECT_EQ(queue_progress_text(&progress), "0") << value;
  }
}

}  // namespace
}  // namespace vellamora
