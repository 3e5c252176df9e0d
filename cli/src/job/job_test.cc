/*
 * Tests the rules a compress run works by: choosing presets, planning output folders, turning file
 * items into results, reading JSON documents and checking inputs and contracts. Most tests call
 * one rule directly on values built in memory, while those that need real files write them through
 * TempFile, which removes them afterwards. The last test drives the whole run through run_job,
 * which turns an event loop until the coroutine has ended. It depends on the order of the run's
 * checks, inputs before contracts and contracts before the app, and uses the sink's event count to
 * tell how far a run got.
 */
#include "job/document.h"
#include "job/job.h"
#include "job/rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "base/paths.h"
#include "testing/env.h"
#include "testing/records.h"

namespace vellamora {
namespace {

Preset preset(std::string id, std::string name, std::string media, bool is_default = false) {
  return testing::make_preset(std::move(id), std::move(name), std::move(media), is_default);
}

Settings settings_of(std::vector<Preset> presets) {
  Settings s;
  s.presets = std::move(presets);
  return s;
}

// Folds both outcomes into one text so that a table can list them side by side; the "error: "
// prefix keeps a message apart from an id.
std::string resolved_id(const Settings& s, const char* media, std::optional<std::string> query) {
  auto result = resolve_preset(s, media, query);
  return result ? (*result)->id : "error: " + result.error().message;
}

TEST(ResolvePreset, NameThenIdRules) {
  // The order and the near-duplicates matter. "web" is the id of the first preset and the name of
  // the fifth, and "FAST" is the name of v1 in other letters as well as an id.
  Settings s = settings_of({
      preset("web", "Other", "video"),
      preset("v1", "Fast", "video"),
      preset("FAST", "Slow", "video"),
      preset(" FAST ", "Blank id", "video"),
      preset("v2", "Web", "video"),
      preset("i1", "Small", "image"),
      preset("i2", "small", "image"),
      preset("ABC", "Upper", "image"),
  });
  struct Case {
    const char* media;
    std::optional<std::string> query;
    std::string expected;
  };
  // Names are compared trimmed and lower-cased, ids exactly: "abc" finds nothing while "ABC" finds
  // the id. Only presets of the asked media type count, so "Small" is unknown for video. An empty
  // query is still a query and gets the "no preset named" message, unlike no query at all.
  const Case cases[] = {
      {"video", " FAST ", "v1"},  // trimmed and lower-cased name wins over the untrimmed id
      {"video", "web", "v2"},     // a name match beats an earlier preset whose id matches
      {"video", "FAST", "v1"},
      {"image", "small", "i1"},   // the first in list order
      {"image", "abc", "error: There is no image preset named \"abc\". The image presets are \"Small\", \"small\", \"Upper\"."},
      {"image", "ABC", "ABC"},
      {"video", "Small", "error: There is no video preset named \"Small\". The video presets are \"Other\", \"Fast\", \"Slow\", \"Blank id\", \"Web\"."},
      {"audio", "x", "error: There is no audio preset named \"x\". The audio presets are ."},
      {"audio", std::nullopt, "error: Vellamora has no audio presets."},
      {"image", "", "error: There is no image preset named \"\". The image presets are \"Small\", \"small\", \"Upper\"."},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved_id(s, c.media, c.query), c.expected) << c.media << " " << c.query.value_or("<none>");

  // Here no name equals "fast", so the id gets its turn, and it matches with its blanks: the query
  // is trimmed for names only.
  Settings blank_id = settings_of({preset("x", "Fast One", "video"), preset(" FAST ", "Other", "video")});
  EXPECT_EQ(resolved_id(blank_id, "video", " FAST "), " FAST ");

  // The two failures differ in kind. Having no preset for a media type is laid to the app, with
  // exit code 4; a name that matches nothing is a usage mistake, with exit code 2.
  auto missing = resolve_preset(s, "audio", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_STREQ(missing.error().code, "appUnavailable");
  EXPECT_EQ(missing.error().exit_code, 4);
  auto unknown = resolve_preset(s, "video", std::string("nope"));
  ASSERT_FALSE(unknown);
  EXPECT_STREQ(unknown.error().code, "unknownPreset");
  EXPECT_EQ(unknown.error().exit_code, 2);
}

TEST(ResolvePreset, UnicodeNames) {
  // The first name is capital omicron and sigma. The second literal is split before its last
  // letter because "e" is a hex digit and would otherwise be read as part of the escape.
  Settings s = settings_of({preset("g", "\xCE\x9F\xCE\xA3", "video"), preset("s", "Stra\xC3\x9F" "e", "video")});
  // Lower-casing a capital sigma at the end of a word gives the final form, U+03C2. A
  // letter-by-letter mapping would give U+03C3 and miss this query.
  EXPECT_EQ(resolved_id(s, "video", std::string("\xCE\xBF\xCF\x82")), "g");           // final sigma
  EXPECT_EQ(resolved_id(s, "video", std::string("\xC2\xA0\xCE\x9F\xCE\xA3\xE3\x80\x80")), "g");  // NBSP, U+3000
  // Folding would turn the sharp s into "ss" and make the two equal; lower-casing leaves "strasse"
  // and the sharp s apart.
  EXPECT_NE(resolved_id(s, "video", std::string("STRASSE")), "s");                    // no case folding
}

TEST(DefaultPreset, EntryThenFlagThenFirst) {
  Settings s = settings_of({preset("i", "Image", "image"), preset("v1", "First", "video"),
                            preset("v2", "Flagged", "video", true), preset("shared", "Shared", "video")});
  s.defaultPresetIds["video"] = "i";  // names an image preset: passed over
  EXPECT_EQ(default_preset_for(s, "video")->id, "v2");
  // The entry now names a video preset and wins over v2, which still carries the flag.
  s.defaultPresetIds["video"] = "shared";
  EXPECT_EQ(default_preset_for(s, "video")->id, "shared");
  // With neither an entry nor a flag left, the first preset of the media type is taken: v1, not
  // the image preset ahead of it.
  s.defaultPresetIds.clear();
  s.presets[2].isDefault = false;
  EXPECT_EQ(default_preset_for(s, "video")->id, "v1");
  EXPECT_EQ(default_preset_for(s, "audio"), nullptr);
  // Media types are compared letter for letter, so "Video" does not serve "video" and the result
  // is null.
  Settings capital = settings_of({preset("V", "Cap", "Video")});
  EXPECT_EQ(default_preset_for(capital, "video"), nullptr);
}

TEST(SavesAutomatically, SaveLocations) {
  // Builds an output from just the two fields that the rule is tried on here.
  auto output = [](std::string where, std::optional<std::string> folder) {
    PresetOutput o;
    o.saveLocation = std::move(where);
    o.saveFolder = std::move(folder);
    return o;
  };
  EXPECT_TRUE(saves_automatically(output("sameFolder", std::nullopt)));
  // A fixed folder needs a folder that is not empty. Text is not trimmed, so the single blank two
  // lines below counts as one.
  EXPECT_FALSE(saves_automatically(output("fixedFolder", std::string(""))));
  EXPECT_FALSE(saves_automatically(output("fixedFolder", std::nullopt)));
  EXPECT_TRUE(saves_automatically(output("fixedFolder", std::string(" "))));
  // The words are matched exactly. One in other letters is treated like "ask": not saved
  // automatically.
  EXPECT_FALSE(saves_automatically(output("SameFolder", std::nullopt)));
  EXPECT_FALSE(saves_automatically(output("ask", std::nullopt)));
}

TEST(ContractMediaType, OnlyExactWords) {
  EXPECT_EQ(contract_media_type(Json::parse(R"({"mediaType":"audio"})")), "audio");
  EXPECT_EQ(contract_media_type(Json::parse(R"({"mediaType":"Video"})")), std::nullopt);
  EXPECT_EQ(contract_media_type(Json::parse(R"({"mediaType":" video"})")), std::nullopt);
  EXPECT_EQ(contract_media_type(Json::parse(R"({"mediaType":3})")), std::nullopt);
  // An array is not searched for an object inside it, so a contract wrapped in a list has no media
  // type.
  EXPECT_EQ(contract_media_type(Json::parse(R"([{"mediaType":"video"}])")), std::nullopt);
}

TEST(OutputNames, ExtensionsAndHints) {
  EXPECT_EQ(lowercase_extension("/out/Clip.MP4"), "mp4");
  // A dot at the end gives an extension that is present but empty; a name without a dot gives
  // none.
  EXPECT_EQ(lowercase_extension("/out/photos."), "");
  EXPECT_EQ(lowercase_extension("/out/noext"), std::nullopt);
  Settings s;
  // One entry is in capitals on purpose. The path's extension is lower-cased but the list is not,
  // so "MOV" can never match and /nowhere/x.mov is no output file.
  s.outputExtensions["video"] = {"mp4", "MOV"};
  s.outputExtensions["image"] = {"png"};
  EXPECT_TRUE(is_output_file_path("/nowhere/Clip.MP4", s));
  // No media type is passed in, so the lists of all media types are searched; "png" is found under
  // image.
  EXPECT_TRUE(is_output_file_path("/nowhere/x.png", s));
  EXPECT_FALSE(is_output_file_path("/nowhere/x.mov", s));  // lists are compared as they stand
  EXPECT_FALSE(is_output_file_path("/nowhere/x", s));
  std::vector<std::string> list = {"mp4", "webm"};
  EXPECT_EQ(saved_as_hint(&list), " It can be saved as mp4, webm.");
  std::vector<std::string> empty;
  // An empty list still gives a sentence, with nothing named in it. Only a null pointer, meaning
  // no list at all, gives none.
  EXPECT_EQ(saved_as_hint(&empty), " It can be saved as .");
  EXPECT_EQ(saved_as_hint(nullptr), std::nullopt);
}

TEST(FileResults, FromItem) {
  PresetNames names = {{"video", "Web"}, {"image", "Small"}};
  FileResult r = file_result_from_item(names, Json::parse(R"({"id":"a","path":"/v/clip.mov","mediaType":"video"})"), "waiting");
  EXPECT_EQ(r.input, "/v/clip.mov");
  EXPECT_EQ(r.preset, "Web");
  EXPECT_EQ(r.status, "waiting");
  EXPECT_EQ(r.id, "a");
  // An item that is not an object still gives a result: empty texts, and video as the default
  // media type, from which the preset name "Web" follows.
  FileResult odd = file_result_from_item(names, Json::parse(R"([1,2])"), "planned");
  EXPECT_EQ(odd.mediaType, "video");
  EXPECT_EQ(odd.input, "");
  EXPECT_EQ(odd.preset, "Web");
  EXPECT_EQ(odd.id, "");
  // The default is for an absent media type only. An unknown word such as "text" finds no entry in
  // the names, so the preset stays empty.
  FileResult other = file_result_from_item(names, Json::parse(R"({"mediaType":"text"})"), "planned");
  EXPECT_EQ(other.preset, "");
}

TEST(FileResults, ApplyFileItem) {
  struct Case {
    const char* item;
    const char* status;
    std::optional<std::string> output;
    bool replaced;
    std::optional<std::string> error;
  };
  // In the second row the saved path equals the input set below, which counts as replacing the
  // original even without the flag. In the fourth, "done" without a path becomes "notSaved" and
  // its error is not taken over. In the fifth, the error 3 is not text, so the message is used.
  // Any status other than the exact words "done" and "failed" ends as "cancelled" here.
  const Case cases[] = {
      {R"({"status":"done","savedPath":"/v/out.mp4","originalSize":1000,"outputSize":400})", "saved", "/v/out.mp4", false, std::nullopt},
      {R"({"status":"done","savedPath":"/v/clip.mov"})", "saved", "/v/clip.mov", true, std::nullopt},
      {R"({"status":"done","savedPath":"/v/o.mp4","replacedOriginal":true})", "saved", "/v/o.mp4", true, std::nullopt},
      {R"({"status":"done","savedPath":null,"error":"bigger"})", "notSaved", std::nullopt, false, std::nullopt},
      {R"({"status":"failed","error":3,"message":"broken"})", "failed", std::nullopt, false, "broken"},
      {R"({"status":"waiting"})", "cancelled", std::nullopt, false, std::nullopt},
      {R"({"status":"Done","savedPath":"/x"})", "cancelled", std::nullopt, false, std::nullopt},
      {R"({})", "cancelled", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    FileResult f;
    // Matches the savedPath of the second row, so changing one means changing the other.
    f.input = "/v/clip.mov";
    f.status = "waiting";
    apply_file_item(f, Json::parse(c.item));
    EXPECT_EQ(f.status, c.status) << c.item;
    EXPECT_EQ(f.output, c.output) << c.item;
    EXPECT_EQ(f.replacedOriginal, c.replaced) << c.item;
    EXPECT_EQ(f.error, c.error) << c.item;
  }
  FileResult sizes;
  // Sizes with an exponent or a sign are left unset instead of converted, while an empty reason is
  // kept as empty text.
  apply_file_item(sizes, Json::parse(R"({"status":"failed","originalSize":1.5e6,"outputSize":-3,"reason":""})"));
  EXPECT_EQ(sizes.originalSize, std::nullopt);
  EXPECT_EQ(sizes.outputSize, std::nullopt);
  EXPECT_EQ(sizes.reason, "");
}

TEST(PlannedOutputFolder, PerSaveLocation) {
#ifdef _WIN32
  // Both branches describe the same layout, each with its platform's separators, so the checks
  // below are shared and compare whole paths.
  const char* out = "D:\\Out";
  const char* saved = "E:\\Saved";
  const char* input = "C:\\in\\sub\\a.mov";
  const char* rel = "a\\b";
  const char* out_rel = "D:\\Out\\a\\b";
  const char* saved_rel = "E:\\Saved\\a\\b";
  const char* input_folder = "C:\\in\\sub";
#else
  const char* out = "/out";
  const char* saved = "/saved";
  const char* input = "/in/sub/a.mov";
  const char* rel = "a/b";
  const char* out_rel = "/out/a/b";
  const char* saved_rel = "/saved/a/b";
  const char* input_folder = "/in/sub";
#endif
  PresetOutput same;
  same.saveLocation = "sameFolder";
  PresetOutput fixed;
  fixed.saveLocation = "fixedFolder";
  fixed.saveFolder = saved;
  // An output folder given for the run wins over the preset's own location. The last argument
  // decides whether the relative folder is added: /out/a/b with it, /out without it.
  EXPECT_EQ(planned_output_folder(input, rel, &same, std::string(out), true), out_rel);
  EXPECT_EQ(planned_output_folder(input, rel, &same, std::string(out), false), out);
  EXPECT_EQ(planned_output_folder(input, "", &same, std::string(out), true), out);
  // Without a folder for the run the preset's fixed folder is used, and the relative folder is
  // added by the same rule.
  EXPECT_EQ(planned_output_folder(input, rel, &fixed, std::nullopt, true), saved_rel);
  EXPECT_EQ(planned_output_folder(input, rel, &fixed, std::nullopt, false), saved);
  // Saving beside the input uses the input's own folder and adds no relative part, although the
  // last argument is true: the file is already inside its subfolder.
  EXPECT_EQ(planned_output_folder(input, rel, &same, std::nullopt, true), input_folder);
  // A bare file name has no folder part, so the plan is empty text. The same holds below for an
  // empty input without a preset output.
  EXPECT_EQ(planned_output_folder("a.mov", "", &same, std::nullopt, true), "");
  EXPECT_EQ(planned_output_folder("", "", nullptr, std::nullopt, true), "");
}

// A file that lives as long as the object. Tests keep it in a local variable for as long as its
// path is in use.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    path_ = std::string(VELLAMORA_BINARY_DIR) + "/job_test_" + std::to_string(counter_++) + ".json";
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // disk before the path is handed out. Binary mode keeps the byte count and the line ends
    // exact, which the size and column checks need.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  // Shared by all objects of this class, so files that exist at the same time in one process get
  // different names.
  static inline int counter_ = 0;
  std::string path_;
};

TEST(ReadJsonDocument, FilesAndTheirFaults) {
  // Repeated keys are no error; the last one wins, here "a" with 2.
  TempFile good(R"({"mediaType":"video","a":1,"a":2})");
  auto doc = read_json_document(good.path());
  ASSERT_TRUE(doc);
  EXPECT_EQ(json_compact(*doc), R"({"mediaType":"video","a":2})");

  // A byte order mark is not skipped and a second value after the first is not ignored. Both make
  // the document invalid JSON, with a position in the message.
  TempFile bom("\xEF\xBB\xBF{}");
  TempFile two("{} {}");
  TempFile bad_utf8("{\"a\":\"\xFF\"}");
  for (const TempFile* f : {&bom, &two}) {
    auto r = read_json_document(f->path());
    ASSERT_FALSE(r);
    EXPECT_STREQ(r.error().code, "invalidJson");
    EXPECT_EQ(r.error().message.rfind("Invalid JSON in " + f->path() + ": ", 0), 0u) << r.error().message;
    EXPECT_NE(r.error().message.find(" at line 1 column "), std::string::npos) << r.error().message;
  }
  // Bytes that are not UTF-8 count as a file that could not be read, not as bad JSON, so the code
  // is the same as for a missing file.
  auto utf = read_json_document(bad_utf8.path());
  ASSERT_FALSE(utf);
  EXPECT_STREQ(utf.error().code, "missingInput");
  EXPECT_EQ(utf.error().message.rfind("Could not read " + bad_utf8.path() + ": ", 0), 0u);

  auto missing = read_json_document(std::string(VELLAMORA_BINARY_DIR) + "/no-such-file.json");
  ASSERT_FALSE(missing);
  EXPECT_STREQ(missing.error().code, "missingInput");
  EXPECT_EQ(missing.error().exit_code, 2);

  // The source is shown as display text: a byte that is not UTF-8 becomes U+FFFD.
  auto odd = read_json_document(std::string(VELLAMORA_BINARY_DIR) + "/odd-\xFF.json");
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message.rfind("Could not read " + std::string(VELLAMORA_BINARY_DIR) + "/odd-\xEF\xBF\xBD.json: ", 0), 0u)
      << odd.error().message;
}

TEST(ReadJsonDocument, NumbersOutOfRangeAreRefused) {
  // The position is that of the number's first character, counted from 1: in the second text two
  // blanks, "crf" in quotes, a colon and a blank fill columns 1 to 9, and the minus sign stands at
  // 10. That number is one below the smallest signed 64-bit integer, and 1e400 is beyond what a
  // double can hold.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"mediaType":"video","video":{"bitrate":123456789012345678901234567890}})", "line 1 column 41"},
      {"{\n  \"crf\": -9223372036854775809\n}", "line 2 column 10"},
      {"[1e400]", "line 1 column 2"},
  };
  for (const auto& [text, where] : cases) {
    TempFile file(text);
    auto read = read_json_document(file.path());
    ASSERT_FALSE(read) << text;
    EXPECT_STREQ(read.error().code, "invalidJson");
    EXPECT_EQ(read.error().exit_code, 2);
    EXPECT_EQ(read.error().message, "Invalid JSON in " + file.path() + ": number out of range at " + where);
  }
  // The largest unsigned and the smallest signed 64-bit integers are the last ones accepted.
  TempFile widest(R"([18446744073709551615,-9223372036854775808])");
  EXPECT_TRUE(read_json_document(widest.path()));
}

TEST(ReadJsonDocument, AFileAboveTheLimitIsRefusedWithoutReadingOn) {
  const std::size_t limit = 3 * 1024 * 1024;
  // The two quotes count towards the size: limit - 2 letters make a file of exactly the limit, and
  // limit - 1 letters, used below, make one byte too many.
  TempFile at_limit("\"" + std::string(limit - 2, 'a') + "\"");
  EXPECT_TRUE(read_json_document(at_limit.path(), limit));
  TempFile above("\"" + std::string(limit - 1, 'a') + "\"");
  auto refused = read_json_document(above.path(), limit);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.error().code, "missingInput");
  EXPECT_EQ(refused.error().exit_code, 2);
  EXPECT_EQ(refused.error().message, "Could not read " + above.path() + ": the document is larger than 3 MiB");
}

TEST(ReadJsonDocument, ADocumentOfTooManyValuesIsInvalid) {
  // Holds five values: the outer object, "video", the inner object, 23 and "slow". Keys are not
  // counted.
  TempFile file("{\"mediaType\": \"video\",\n \"video\": {\"crf\": 23, \"preset\": \"slow\"}}");
  EXPECT_TRUE(read_json_document(file.path(), kMaxDocumentBytes, 5));
  auto refused = read_json_document(file.path(), kMaxDocumentBytes, 4);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.error().code, "invalidJson");
  EXPECT_EQ(refused.error().exit_code, 2);
  EXPECT_EQ(refused.error().message, "Invalid JSON in " + file.path() + ": more than 4 values at line 2 column 33");
}

TEST(CheckInputs, NoneAndMissing) {
  JobOptions none;
  auto empty = check_inputs(none);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "No files or folders were given. Run vellamora --help for the usage.");
  TempFile present("{}");
  JobOptions some;
  std::string gone1 = std::string(VELLAMORA_BINARY_DIR) + "/gone-1";
  std::string gone2 = std::string(VELLAMORA_BINARY_DIR) + "/gone-2";
  // The missing path given twice is reported twice. The message keeps the order of the inputs and
  // leaves out the one that exists.
  some.inputs = {gone1, present.path(), gone2, gone1};
  auto missing = check_inputs(some);
  ASSERT_FALSE(missing);
  EXPECT_STREQ(missing.error().code, "missingInput");
  EXPECT_EQ(missing.error().message, "Not found: " + gone1 + ", " + gone2 + ", " + gone1);
  some.inputs = {present.path()};
  EXPECT_TRUE(check_inputs(some));
}

// Counts every event; steps 1 to 3 must deliver none.
class CountingSink final : public ProgressSink {
 public:
  void on_job_event(const JobEvent&) override { ++events; }
  int events = 0;
};

// Runs the coroutine to its end on the calling thread. The lambda may hold references to these
// locals because io.run() does not return while the coroutine still has work pending.
Result<Report> run_job(const JobOptions& options, ProgressSink* sink) {
  asio::io_context io;
  // Empty until the coroutine assigns it, which is how the end of the function tells a finished
  // run from one that stopped early.
  std::optional<Result<Report>> outcome;
  // The sender is kept to the end of the function but not used, so no cancel is asked for during
  // the run.
  auto [sender, receiver] = make_cancel_signal();
  // The receiver is moved into the lambda, which has to be mutable so that it can pass it on. The
  // completion handler drops any exception; the run then shows up as one without an outcome.
  asio::co_spawn(io, [&, r = std::move(receiver)]() mutable -> asio::awaitable<void> {
    outcome = co_await run_compress_job(options, sink, std::move(r));
  }, [](std::exception_ptr) {});
  io.run();
  // Exit code 99 and the code "test" are not expected by any case below, so a run that broke off
  // fails its checks visibly.
  if (!outcome) return new_cli_error(99, "test", "the run did not finish");
  return std::move(*outcome);
}

// Steps 1 to 3 use only the options, the file system and standard input: no app is there to
// be reached (VELLAMORA_APP names nothing), so a run that tried to connect would fail with
// "appUnavailable" and tell its sink Starting first.
TEST(CompressRun, InputAndContractChecksComeFirstAndNeverConnect) {
  testing::ScopedEnv app("VELLAMORA_APP", std::string(VELLAMORA_BINARY_DIR) + "/no-app-here.exe");
  testing::ScopedEnv user("USERNAME", "job-test-nobody");
#if !defined(_WIN32)
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", std::string(VELLAMORA_BINARY_DIR));
#endif
  TempFile input("video bytes");
  TempFile nameless(R"({"name":"x"})");
  TempFile capital(R"({"mediaType":"Video"})");
  TempFile listed(R"([{"mediaType":"video"}])");
  TempFile video(R"({"mediaType":"video"})");
  TempFile broken(R"({"mediaType":)");
  // Neither this path nor the next is created; the cases need them to be absent.
  const std::string gone = std::string(VELLAMORA_BINARY_DIR) + "/gone.mov";
  const std::string no_file = std::string(VELLAMORA_BINARY_DIR) + "/no-contract.json";
  const Json tool_video = Json::parse(R"({"mediaType":"video"})");
  const Json tool_under_audio = Json::parse(R"({"mediaType":"image"})");  // its key decides, not its mediaType

  struct Case {
    const char* name;
    std::function<void(JobOptions&)> setup;
    const char* code;
    std::string message;  // the whole message, or its start when `prefix`
    bool prefix = false;
  };
  // The rows fix which fault wins when there are several. Sources are read and checked one at a
  // time in the order given: a readable source that clashes with its preset option is reported
  // before a later unreadable one, and with the two swapped the unreadable one is reported. The
  // wording differs too, "--contract=" for a source and "a audio contract" for the tool's
  // document.
  const std::vector<Case> cases = {
      {"no inputs wins over a broken contract", [&](JobOptions& o) { o.inputs.clear(); o.contractSources = {broken.path()}; },
       "usage", "No files or folders were given. Run vellamora --help for the usage."},
      {"a missing input wins over a broken contract", [&](JobOptions& o) { o.inputs.push_back(gone); o.contractSources = {broken.path()}; },
       "missingInput", "Not found: " + gone},
      {"no media type", [&](JobOptions& o) { o.contractSources = {nameless.path()}; },
       "usage", "Contract " + nameless.path() + " must specify \"mediaType\": \"video\", \"image\", or \"audio\"."},
      {"a capital media type", [&](JobOptions& o) { o.contractSources = {capital.path()}; },
       "usage", "Contract " + capital.path() + " must specify \"mediaType\": \"video\", \"image\", or \"audio\"."},
      {"a contract that is an array", [&](JobOptions& o) { o.contractSources = {listed.path()}; },
       "usage", "Contract " + listed.path() + " must specify \"mediaType\": \"video\", \"image\", or \"audio\"."},
      {"the same file twice", [&](JobOptions& o) { o.contractSources = {video.path(), video.path()}; },
       "usage", "Only one contract can be given per media type (got multiple for video)."},
      {"a source beside the tool's contract", [&](JobOptions& o) { o.contractDocuments["video"] = tool_video; o.contractSources = {video.path()}; },
       "usage", "Only one contract can be given per media type (got multiple for video)."},
      {"a source beside its preset option", [&](JobOptions& o) { o.contractSources = {video.path()}; o.presetsByMediaType["video"] = "Web"; },
       "usage", "Use either --contract= or --video-preset=, not both."},
      {"a later source that cannot be read", [&](JobOptions& o) { o.contractSources = {video.path(), no_file}; o.presetsByMediaType["video"] = "Web"; },
       "usage", "Use either --contract= or --video-preset=, not both."},
      {"a source that cannot be read, then one beside its option", [&](JobOptions& o) { o.contractSources = {no_file, video.path()}; o.presetsByMediaType["video"] = "Web"; },
       "missingInput", "Could not read " + no_file + ": ", true},
      {"invalid JSON", [&](JobOptions& o) { o.contractSources = {broken.path()}; },
       "invalidJson", "Invalid JSON in " + broken.path() + ": ", true},
      {"the tool's contract beside its preset option", [&](JobOptions& o) { o.contractDocuments["audio"] = tool_under_audio; o.presetsByMediaType["audio"] = "Podcast"; },
       "usage", "Use either a audio contract or --audio-preset=, not both."},
  };
  for (const Case& c : cases) {
    JobOptions options;
    // Starts from one input that exists, so a row fails only through what its setup changes.
    options.inputs = {input.path()};
    options.dryRun = true;
    c.setup(options);
    CountingSink sink;
    Result<Report> outcome = run_job(options, &sink);
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_STREQ(outcome.error().code, c.code) << c.name;
    EXPECT_EQ(outcome.error().exit_code, 2) << c.name;
    // Only the start is compared where the rest of the message comes from the system or the JSON
    // reader.
    if (c.prefix) {
      EXPECT_EQ(outcome.error().message.rfind(c.message, 0), 0u) << c.name << ": " << outcome.error().message;
    } else {
      EXPECT_EQ(outcome.error().message, c.message) << c.name;
    }
    // No event means the run ended before it began to start the app, which the error code alone
    // would not show.
    EXPECT_EQ(sink.events, 0) << c.name;
  }

  // Past step 3 the run connects: here that fails, after the sink heard the app being started.
  JobOptions passing;
  passing.inputs = {input.path()};
  passing.contractSources = {video.path()};
  // A preset option for image does not clash with a contract for video, as the rule against giving
  // both applies within one media type.
  passing.presetsByMediaType["image"] = "Small";
  CountingSink sink;
  Result<Report> outcome = run_job(passing, &sink);
  ASSERT_FALSE(outcome);
  EXPECT_STREQ(outcome.error().code, "appUnavailable");
  EXPECT_EQ(outcome.error().exit_code, 4);
  // The one event is the notice that the app is being started. It sets this failure apart from
  // those above, which left the sink at zero.
  EXPECT_EQ(sink.events, 1);
}

}  // namespace
}  // namespace vellamora
