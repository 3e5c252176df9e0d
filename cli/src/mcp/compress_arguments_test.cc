/*
 * Feeds JSON texts through parsed() into the two argument readers and checks the options or the
 * usage error that comes back. Expected paths go through here(), which uses the same
 * platform::absolutize_path as the readers, so the results do not depend on the current folder.
 * Cases with several mistakes in one call pin down the reading order: the message that comes back
 * shows which argument was read first.
 */
#include "mcp/compress_arguments.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/paths.h"

namespace vellamora {
namespace {

// An integer too wide for 64 bits has to parse here, since a case below expects the reader to
// refuse it. A failed parse is recorded and a null Json goes on, so an empty outcome is not
// dereferenced.
Json parsed(std::string_view text) {
  JsonParseOutcome outcome = parse_json(text, kJsonMaxDepth, WideIntegers::AsFloat);
  EXPECT_TRUE(outcome.ok()) << text;
  return outcome.ok() ? *outcome.value : Json();
}

std::string here(std::string_view relative) { return platform::absolutize_path(relative); }

// Lookups by name find nothing in a value that is no object, so even the bare string "inputs"
// gives default options and no error.
TEST(CompressArguments, ArgumentsThatAreNoObjectGiveNothing) {
  for (const char* text : {"null", "[]", "[1]", "\"inputs\"", "5"}) {
    Result<JobOptions> options = job_options_from_arguments(parsed(text));
    ASSERT_TRUE(options) << text;
    EXPECT_EQ(*options, JobOptions{}) << text;
  }
}

// One call mixes given, null, empty and wrongly typed values to show which of them count as given.
// Names are matched by case, so "Inputs" is ignored just as "unknown" is.
TEST(CompressArguments, EveryArgumentReadLeniently) {
  Result<JobOptions> options = job_options_from_arguments(parsed(R"({
    "inputs": ["a.mov", 3, null, "", "sub/./b.mov"],
    "videoPreset": " Web ", "imagePreset": "", "audioPreset": 7,
    "videoContract": null, "audioContract": {"mediaType": "audio"},
    "cpuThreads": 0, "preset": "",
    "output": "out/",
    "skipLargerOutputs": null, "preserveFolderStructure": true, "replaceOriginalFiles": false,
    "reachTargetSizesWithoutAcceleration": null,
    "filenamePrefix": "", "filenameTemplate": 5,
    "dryRun": null, "unknown": 1, "Inputs": ["x"]
  })"));
  ASSERT_TRUE(options);
  // The 3 and the null are dropped, the empty string stays as a path, and sub/./b.mov loses its
  // dot step.
  EXPECT_EQ(options->inputs, (std::vector<std::string>{here("a.mov"), here(""), here("sub/b.mov")}));
  // Only video is left: the empty image preset and the number 7 for audio count as not given.
  EXPECT_EQ(options->presetsByMediaType, (std::map<MediaType, std::string>{{"video", " Web "}}));
  ASSERT_EQ(options->contractDocuments.size(), 1u);
  EXPECT_EQ(options->contractDocuments.at("audio"), parsed(R"({"mediaType":"audio"})"));
  EXPECT_EQ(options->cpuThreads, 0u);
  EXPECT_EQ(options->preset, std::nullopt);
  // The path has lost its separator, so the flag checked next is what still tells that a folder
  // was meant.
  EXPECT_EQ(options->output, here("out"));
  EXPECT_TRUE(options->outputIsFolder);
  EXPECT_EQ(options->skipLargerOutputs, std::nullopt);
  EXPECT_EQ(options->preserveFolderStructure, true);
  EXPECT_EQ(options->replaceOriginalFiles, false);
  EXPECT_EQ(options->hardwareAcceleration, std::nullopt);
  EXPECT_EQ(options->reachTargetSizesWithoutAcceleration, std::nullopt);
  // An empty prefix is kept, unlike the empty preset above, while the number 5 for the template
  // reads as not given.
  EXPECT_EQ(options->filenamePrefix, "");
  EXPECT_EQ(options->filenameTemplate, std::nullopt);
  EXPECT_FALSE(options->dryRun);
  EXPECT_TRUE(options->contractSources.empty());
}

// Only the last character decides, so the dots in new.folder and clip.mp4 play no part. In the
// second case the raw JSON holds an escaped reverse solidus, which parses to the same single
// character as in here("out\\").
TEST(CompressArguments, OutputAndItsFolderMark) {
  struct Case {
    const char* arguments;
    std::optional<std::string> output;
    bool folder;
  } cases[] = {
      {R"({"output": ""})", here(""), false},
      {R"({"output": "out\\"})", here("out\\"), true},
      {R"({"output": "/abs/new.folder/"})", here("/abs/new.folder"), true},
      {R"({"output": "clip.mp4"})", here("clip.mp4"), false},
      {R"({"output": 5})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    Result<JobOptions> options = job_options_from_arguments(parsed(c.arguments));
    ASSERT_TRUE(options) << c.arguments;
    EXPECT_EQ(options->output, c.output) << c.arguments;
    EXPECT_EQ(options->outputIsFolder, c.folder) << c.arguments;
  }
}

// Contracts are read before cpuThreads, so a call with both wrong reports the contract; among
// contracts image comes before audio. 1e19 is refused although it is below UINT64_MAX, while a
// number written as an integer may go up to that maximum.
TEST(CompressArguments, TheTwoErrorsInTheirOrder) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {R"({"videoContract": "{}"})", "videoContract must be a JSON object."},
      {R"({"videoContract": [1]})", "videoContract must be a JSON object."},
      {R"({"imageContract": 5, "audioContract": 5})", "imageContract must be a JSON object."},
      {R"({"videoContract": 1, "cpuThreads": -1})", "videoContract must be a JSON object."},
      {R"({"audioContract": false})", "audioContract must be a JSON object."},
      {R"({"cpuThreads": -1})", "cpuThreads must be a non-negative integer."},
      {R"({"cpuThreads": 2.5})", "cpuThreads must be a non-negative integer."},
      {R"({"cpuThreads": -1.0})", "cpuThreads must be a non-negative integer."},
      {R"({"cpuThreads": 1e19})", "cpuThreads must be a non-negative integer."},
      {R"({"cpuThreads": "4"})", "cpuThreads must be a non-negative integer."},
      {R"({"cpuThreads": true})", "cpuThreads must be a non-negative integer."},
      {R"({"cpuThreads": 18446744073709551616})", "cpuThreads must be a non-negative integer."},
  };
  for (const Case& c : cases) {
    Result<JobOptions> options = job_options_from_arguments(parsed(c.arguments));
    ASSERT_FALSE(options) << c.arguments;
    EXPECT_EQ(options.error().message, c.message) << c.arguments;
    EXPECT_EQ(options.error().code_word(), "usage");
  }
  // The value counts, not the notation: 2.0 and 1e1 are whole and read as 2 and 10, and -0 reads
  // as 0.
  for (const auto& [text, threads] : {std::pair{"2.0", 2u}, std::pair{"1e1", 10u}, std::pair{"-0", 0u}}) {
    Result<JobOptions> whole = job_options_from_arguments(parsed(std::string(R"({"cpuThreads": )") + text + "}"));
    ASSERT_TRUE(whole) << text;
    EXPECT_EQ(whole->cpuThreads, std::optional<std::uint64_t>(threads)) << text;
  }
  // The largest value must arrive exact. Read as a double it would round up to 2^64, which is the
  // number refused in the cases above.
  Result<JobOptions> largest = job_options_from_arguments(parsed(R"({"cpuThreads": 18446744073709551615, "cpuThreads2": 1})"));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->cpuThreads, UINT64_MAX);
}

using Flag = std::optional<bool> JobOptions::*;
// Pairs an argument's name with the JobOptions member it fills, so one loop can test the overrides
// and dryRun alike.
struct NamedFlag {
  const char* name;
  Flag field;  // null for dryRun, which is no override
};
// This list is kept apart from the reader's own table, so a new override has to be added here as
// well to be covered.
const NamedFlag kFlags[] = {
    {"skipLargerOutputs", &JobOptions::skipLargerOutputs},
    {"preserveFolderStructure", &JobOptions::preserveFolderStructure},
    {"replaceOriginalFiles", &JobOptions::replaceOriginalFiles},
    {"hardwareAcceleration", &JobOptions::hardwareAcceleration},
    {"reachTargetSizesWithoutAcceleration", &JobOptions::reachTargetSizesWithoutAcceleration},
    {"dryRun", nullptr},
};

// Nothing is coerced: the text "true", the numbers 0 and 1 and empty containers are errors for
// each flag.
TEST(CompressArguments, FlagsAreTrueFalseOrNotGiven) {
  for (const NamedFlag& flag : kFlags) {
    for (const char* value : {R"("true")", "0", "1", "[]", "{}", R"("false")", R"("")"}) {
      const std::string arguments = std::string(R"({")") + flag.name + R"(": )" + value + "}";
      Result<JobOptions> options = job_options_from_arguments(parsed(arguments));
      ASSERT_FALSE(options) << arguments;
      EXPECT_EQ(options.error().message, std::string(flag.name) + " must be true or false.");
      EXPECT_EQ(options.error().code_word(), "usage");
      EXPECT_EQ(options.error().exit_code, 2);
    }
    const struct {
      const char* value;
      std::optional<bool> read;
    } accepted[] = {{"null", std::nullopt}, {"true", true}, {"false", false}};
    for (const auto& c : accepted) {
      const std::string arguments = std::string(R"({")") + flag.name + R"(": )" + c.value + "}";
      Result<JobOptions> options = job_options_from_arguments(parsed(arguments));
      ASSERT_TRUE(options) << arguments;
      // dryRun is a plain bool without an unset state, so null must read as false there and as
      // nullopt for an override.
      if (flag.field) {
        EXPECT_EQ((*options).*flag.field, c.read) << arguments;
      } else {
        EXPECT_EQ(options->dryRun, c.read.value_or(false)) << arguments;
      }
    }
  }
}

// The reading order is contracts, cpuThreads, the overrides in the order of their table, then
// dryRun. Where the names stand in the JSON text has no effect: in the third case dryRun is
// written first, yet skipLargerOutputs is reported.
TEST(CompressArguments, FlagErrorsInReadingOrder) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {R"({"dryRun": "true", "videoContract": "{}"})", "videoContract must be a JSON object."},
      {R"({"skipLargerOutputs": 1, "cpuThreads": "4"})", "cpuThreads must be a non-negative integer."},
      {R"({"dryRun": 1, "skipLargerOutputs": 0})", "skipLargerOutputs must be true or false."},
      {R"({"reachTargetSizesWithoutAcceleration": [], "hardwareAcceleration": {}})",
       "hardwareAcceleration must be true or false."},
      {R"({"replaceOriginalFiles": "yes", "preserveFolderStructure": "no"})",
       "preserveFolderStructure must be true or false."},
      {R"({"preserveFolderStructure": "no", "skipLargerOutputs": "yes"})", "skipLargerOutputs must be true or false."},
      {R"({"dryRun": "false", "reachTargetSizesWithoutAcceleration": 0})",
       "reachTargetSizesWithoutAcceleration must be true or false."},
      // A flag is read whatever else the call lacks: the job would refuse it for no inputs.
      {R"({"inputs": "a.mov", "dryRun": "true"})", "dryRun must be true or false."},
  };
  for (const Case& c : cases) {
    Result<JobOptions> options = job_options_from_arguments(parsed(c.arguments));
    ASSERT_FALSE(options) << c.arguments;
    EXPECT_EQ(options.error().message, c.message) << c.arguments;
  }
}

TEST(CompressArguments, PathsFromJson) {
  EXPECT_EQ(absolute_paths_from_json(parsed(R"(["~/clip.mov", {}, [], true, "/a/./b/"])")),
            (std::vector<std::string>{here("~/clip.mov"), here("/a/b")}));
  // A single string is not taken as a list of one; it gives an empty list.
  EXPECT_TRUE(absolute_paths_from_json(parsed(R"("a.mov")")).empty());
}

}  // namespace
}  // namespace vellamora
