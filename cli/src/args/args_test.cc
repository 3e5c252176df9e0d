/*
 * Checks the command line parser against a large table of word lists, each with the exact command
 * or usage error expected, and then its path, drive and home folder handling in separate tests.
 * The table runs on a fake context with fixed answers that records what the parser asked, so the
 * questions themselves are checked too. Other tests use the real process context and compare with
 * paths worked out from the current folder. Commands are compared by value; their readable form
 * serves the failure messages. Tests that change the process's folders put them back through
 * destructors.
 */
#include "args/args.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/paths.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Rows name only the fields that matter; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vellamora {
namespace {

#ifdef _WIN32
// The folders are made up and need not exist: the fake context hands them out as text, and each
// platform gets its own spelling.
const std::string kCwd = "C:\\work";
const std::string kHome = "C:\\Users\\me";
// An absolute path outside both the current and the home folder, for words that must pass through
// unchanged.
const std::string kElsewhere = "D:\\clips";
constexpr char kSep = '\\';
#else
const std::string kCwd = "/work";
const std::string kHome = "/home/me";
const std::string kElsewhere = "/srv/clips";
constexpr char kSep = '/';
#endif

// Builds expected paths by plain joining, apart from the code under test. join("/work", {"a",
// "b"}) gives "/work/a/b", and an empty list gives the base alone.
std::string join(std::string base, std::initializer_list<const char*> names) {
  for (const char* name : names) base += kSep + std::string(name);
  return base;
}
std::string at_cwd(std::initializer_list<const char*> names) { return join(kCwd, names); }
std::string at_home(std::initializer_list<const char*> names) { return join(kHome, names); }

// "out\" names a folder on Windows; on Linux the backslash is part of the name.
#ifdef _WIN32
const std::string kOutWithBackslash = at_cwd({"out"});
#else
// The rows expect outputIsFolder to be true on both platforms: here the final backslash marks a
// folder and yet stays in the path.
const std::string kOutWithBackslash = at_cwd({"out\\"});
#endif

// Answers from fixed values and records every question, so a test can tell what the
// parser asked of the system.
class FakeContext : public ParseContext {
 public:
  // Reset to nullopt by a test to play a system where the variable is not set.
  std::optional<std::string> home = kHome;
  // Matched against the exact word the parser asks about, which is the typed or expanded text and
  // not the absolute path. "Pictures" is therefore found, while "/work/Pictures" would not be.
  std::set<std::string> folders = {"Pictures"};
  // Drives that are not listed give no folder.
  std::map<std::string, std::string> drive_folders = {{"Z:", "Z:\\tmp\\x"}};
  // Mutable because the overridden questions are const members but still have to write down that
  // they were asked.
  mutable std::vector<std::string> env_asked;
  mutable std::vector<std::string> folders_asked;

  std::optional<std::string> env(const std::string& name) const override {
    // Recorded before the answer is chosen, so a question about another variable is noted even
    // though it gets no value.
    env_asked.push_back(name);
    return name == "USERPROFILE" ? home : std::nullopt;
  }
  std::optional<std::string> current_directory() const override { return kCwd; }
  std::optional<std::string> drive_current_directory(std::string_view drive) const override {
    auto found = drive_folders.find(std::string(drive));
    if (found == drive_folders.end()) return std::nullopt;
    return found->second;
  }
  bool is_existing_folder(const std::string& path) const override {
    // Also noted when the answer is no, which lets the tests tell "not asked" from "asked and not
    // found".
    folders_asked.push_back(path);
    return folders.count(path) > 0;
  }
};

// A readable form of a command for failure messages.
Json describe(const Command& command);

// An absent value becomes null, so a failure message shows it apart from an empty text, a zero or
// false.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }
Json opt(const std::optional<std::uint64_t>& v) { return v ? Json(*v) : Json(); }
Json opt(const std::optional<bool>& v) { return v ? Json(*v) : Json(); }

Json describe_change(const WatchedFolderChange& c) {
  // Stays null when no preset option was given; with one given it becomes an object with three
  // entries, null for the types not named.
  Json presets;
  if (c.presets)
    presets = {{"video", opt(c.presets->video)}, {"image", opt(c.presets->image)}, {"audio", opt(c.presets->audio)}};
  return {{"id", opt(c.id)}, {"path", opt(c.path)}, {"enabled", opt(c.enabled)}, {"presets", presets}};
}

// Joins several lambdas into one object whose call operators all take part in overload resolution,
// so std::visit picks the one for the held type. The visitors below have no catch-all, so a new
// command type does not compile until it gets its own lambda.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the compiler deduce the base types from the lambdas, which have no names that could be
// written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Turns a command into text for a failing row and plays no part in deciding whether it passes. A
// second visit is needed for the commands that hold a variant of their own.
Json describe(const Command& command) {
  return std::visit(
      Overloaded{
          [](const cmd::Compress& c) {
            const JobOptions& o = c.options;
            // Starts as an empty object, so a run without presets by media type prints {} and not
            // null.
            Json presets = Json::object();
            for (const auto& [k, v] : o.presetsByMediaType) presets[k] = v;
            return Json{{"compress",
                         {{"inputs", o.inputs},
                          {"preset", opt(o.preset)},
                          {"presetsByMediaType", presets},
                          {"contractSources", o.contractSources},
                          {"output", opt(o.output)},
                          {"outputIsFolder", o.outputIsFolder},
                          {"skipLargerOutputs", opt(o.skipLargerOutputs)},
                          {"preserveFolderStructure", opt(o.preserveFolderStructure)},
                          {"replaceOriginalFiles", opt(o.replaceOriginalFiles)},
                          {"hardwareAcceleration", opt(o.hardwareAcceleration)},
                          {"reachTargetSizesWithoutAcceleration", opt(o.reachTargetSizesWithoutAcceleration)},
                          {"filenamePrefix", opt(o.filenamePrefix)},
                          {"filenameTemplate", opt(o.filenameTemplate)},
                          {"cpuThreads", opt(o.cpuThreads)},
                          {"dryRun", o.dryRun},
                          {"json", o.json},
                          {"quiet", o.quiet}}}};
          },
          [](const cmd::Help&) { return Json("help"); },
          [](const cmd::Version&) { return Json("version"); },
          [](const cmd::Presets& c) {
            return std::visit(
                Overloaded{
                    [](const PresetsList& p) {
                      // Subcommands print as their words with a list of values in the order of the
                      // struct's fields, so a list has to be read next to the struct.
                      return Json{{"presets list", {opt(p.mediaType), p.json}}};
                    },
                    [](const PresetsGet& p) {
                      return Json{{"presets get", {p.idOrName, opt(p.mediaType)}}};
                    },
                    [](const PresetsCreate& p) {
                      return Json{{"presets create", {p.source, opt(p.onConflict), p.json}}};
                    },
                    [](const PresetsUpdate& p) {
                      return Json{{"presets update",
                                   {p.idOrName, p.source, opt(p.mediaType), p.replace, opt(p.ifRevision), p.json}}};
                    },
                    [](const PresetsDelete& p) {
                      return Json{{"presets delete", {p.idOrName, opt(p.mediaType), p.json}}};
                    },
                    [](const PresetsDefault& p) {
                      return Json{{"presets default", {p.idOrName, p.mediaType, p.json}}};
                    },
                },
                c.command);
          },
          [](const cmd::Contract& c) {
            return std::visit(Overloaded{
                                  [](const ContractSchema& s) {
                                    return Json{{"contract schema", s.mediaType}};
                                  },
                                  [](const ContractValidate& v) {
                                    return Json{{"contract validate", {v.source, opt(v.mode), v.requireName, v.json}}};
                                  },
                              },
                              c.command);
          },
          [](const cmd::Watch& c) {
            return std::visit(Overloaded{
                                  [](const WatchList& w) {
                                    return Json{{"watch list", w.json}};
                                  },
                                  [](const WatchAdd& w) {
                                    // The change prints as one nested object, followed by the json
                                    // flag.
                                    return Json{{"watch add", {describe_change(w.change), w.json}}};
                                  },
                                  [](const WatchUpdate& w) {
                                    return Json{{"watch update", {describe_change(w.change), w.json}}};
                                  },
                                  [](const WatchRemove& w) {
                                    return Json{{"watch remove", {describe_change(w.change), w.json}}};
                                  },
                              },
                              c.command);
          },
          [](const cmd::Capabilities& c) {
            return Json{{"capabilities", c.json}};
          },
          [](const cmd::Inspect& c) {
            return Json{{"inspect", {c.inputs, c.json}}};
          },
          [](const cmd::Cache& c) {
            return Json{{"cache", c.json}};
          },
          [](const cmd::History& c) {
            return std::visit(Overloaded{
                                  [](const HistoryList& h) {
                                    return Json{{"history list", {opt(h.limit), h.json}}};
                                  },
                                  [](const HistoryClear& h) {
                                    return Json{{"history clear", h.json}};
                                  },
                              },
                              c.command);
          },
          [](const cmd::Queue& c) {
            // The action is null for both the list and the status word, as both parse to an absent
            // action.
            return Json{{"queue", {opt(c.command.action), c.command.json}}};
          },
          [](const cmd::Logs& c) {
            return Json{{"logs", {opt(c.tail), c.pathOnly, c.json}}};
          },
          [](const cmd::About& c) {
            return Json{{"about", c.json}};
          },
          [](const cmd::Mcp&) { return Json("mcp"); },
      },
      command);
}

// These helpers exist for the conversions: C++ applies at most one user-defined conversion
// implicitly, and a PresetsList needs several to become a Command. The parameter takes the first
// step and the return statement the last.
Command compress(JobOptions options) { return cmd::Compress{std::move(options)}; }
Command presets(PresetsCommand c) { return cmd::Presets{std::move(c)}; }
Command contract(ContractCommand c) { return cmd::Contract{std::move(c)}; }
Command watch(WatchCommand c) { return cmd::Watch{std::move(c)}; }
Command history(HistoryCommand c) { return cmd::History{std::move(c)}; }
// Takes the action directly, as the queue has one struct for its commands and no variant.
Command queue(std::optional<std::string> action, bool json = false) {
  return cmd::Queue{QueueCommand{std::move(action), json}};
}
const Command kHelp = cmd::Help{};

// An expected outcome: the command, or the exact usage error message.
struct Expect {
  // Left implicit so that a row can name a command or a message without wrapping it.
  Expect(Command c) : value(std::move(c)) {}                    // NOLINT: rows read better without a wrapper
  // Needed beside the std::string form: a literal would otherwise take two user-defined
  // conversions, one to std::string and one to Expect, and the row would not compile.
  Expect(const char* message) : value(std::string(message)) {}  // NOLINT
  Expect(std::string message) : value(std::move(message)) {}    // NOLINT
  // The held type tells the kind of outcome: a text means that the parse must fail with that
  // message.
  std::variant<Command, std::string> value;
};

struct Row {
  std::vector<std::string> words;
  Expect expected;
};

// Brackets show where a word starts and ends, so an empty word or one with spaces stays visible:
// {"inspect", ""} gives "[inspect] []". An empty list gives an empty text.
std::string words_text(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + ("[" + w + "]");
  return text;
}

// Repeats the parser's wording instead of calling it, so a change to the message makes the rows
// fail. The option is passed with its dashes.
std::string required(const std::string& option) {
  return option + " needs a value after =, for example " + option + "=\"<value>\".";
}
// Here the name comes without dashes. The value is quoted as typed, so an empty one shows as "".
std::string zero_one(const std::string& name, const std::string& value) {
  return "--" + name + " takes 0 or 1, not \"" + value + "\" (for example --" + name + "=1).";
}
// Takes the part before "=": the row for "--bogus=3" expects a message that names "--bogus".
std::string unknown(const std::string& name) {
  return "Unknown option: " + name + ". Run vellamora --help for the options.";
}
// Expected for a value that is empty, signed with a minus, fractional, preceded by a space or one
// above the largest 64-bit number. A missing "=" gives the "needs a value" message instead.
const char* kCpuThreads = "--cpu-threads must be a non-negative integer (0 = all cores).";
// Also the answer to {"presets", "--json", "get", "Web"}: an option in second place means list, so
// "get" is then a surplus word.
const char* kPresetsListUsage = "Usage: vellamora presets [list] [--media-type=video|image|audio] [--json]";
// Not expected for --json, which get accepts without effect. --replace brings it up, but
// --replace=0 does not, as that equals leaving the option out.
const char* kPresetsGetUsage = "Usage: vellamora presets get <name or id> [--media-type=...]";
// A media type or a revision brings this up, even when the file is given.
const char* kPresetsCreateUsage =
    "Usage: vellamora presets create <file or -> [--on-conflict=error|rename|replace] [--json]";
// Two words are required here. --on-conflict belongs to create and leads to this line as well.
const char* kPresetsUpdateUsage =
    "Usage: vellamora presets update <name or id> <file or -> [--media-type=...] [--replace] [--if-revision=N] "
    "[--json]";
// The word "remove" stands for the same command, and its errors show this "delete" line too.
const char* kPresetsDeleteUsage = "Usage: vellamora presets delete <name or id> [--media-type=...] [--json]";
// Expected for a missing name or a stray --replace. With a name but no media type, the rows expect
// a message of its own.
const char* kPresetsDefaultUsage =
    "Usage: vellamora presets default <name or id|standard> --media-type=video|image|audio [--json]";
// The rows accept "+3" as 3 and refuse 0, a negative number, an empty value and one above the
// 64-bit range.
const char* kIfRevision = "--if-revision must be a positive integer.";
// As with presets get, --json is accepted without effect and --require-name=0 counts as not given.
const char* kSchemaUsage = "Usage: vellamora contract schema <video|image|audio>";
// The number of files is judged before the mode: two files with --mode=bogus give this line and
// not the message about the mode.
const char* kValidateUsage = "Usage: vellamora contract validate <file or -> [--mode=oneShot|preset] [--json]";
// An unknown option is reported first: "queue stop --bogus" names the option, and the command word
// is refused only when the options are fine.
const char* kQueueUnknown = "Unknown queue command: {}. Use list, pause, resume, clear, or cancel.";

// Replaces the first "{}", two characters long. The pattern must contain one: otherwise find gives
// npos and replace throws.
std::string fill(std::string pattern, const std::string& value) {
  return pattern.replace(pattern.find("{}"), 2, value);
}

// Each row stands alone, so their order does not matter. Compress reads from left to right: --help
// before an unknown option gives help, after it the error. A repeated option keeps its last value,
// while --contract collects them. After "--", or "--=x", which splits to the same name, everything
// is an input. Compress inputs keep a leading "~", whereas inspect, --output and --contract expand
// it. Some commands split words at "=" and ignore the value of --json, so --json=0 still turns it
// on; others compare whole words and refuse --json=1.
std::vector<Row> grammar_rows() {
  return {
      // The choice of the command.
      {{}, kHelp},
      {{"help"}, kHelp},
      {{"help", "--bogus"}, kHelp},
      {{"mcp", "--anything"}, Command(cmd::Mcp{})},
      {{"version"}, compress({.inputs = {at_cwd({"version"})}})},
      {{"Help"}, compress({.inputs = {at_cwd({"Help"})}})},
      {{"--output", "out", "clip.mov"}, required("--output")},

      // compress: help, version and unknown options.
      {{"--bogus", "--help"}, unknown("--bogus")},
      {{"--help", "--bogus"}, kHelp},
      {{"-h"}, kHelp},
      {{"--help=1"}, kHelp},
      {{"--version", "--bogus"}, Command(cmd::Version{})},
      {{"-V"}, Command(cmd::Version{})},
      {{"compress", "--version"}, Command(cmd::Version{})},
      {{"--bogus=3"}, unknown("--bogus")},
      {{"-x"}, unknown("-x")},
      {{"---json"}, unknown("---json")},
      {{"--JSON"}, unknown("--JSON")},
      {{"compress"}, compress({})},
      {{"compress", "compress"}, compress({.inputs = {at_cwd({"compress"})}})},

      // compress: inputs.
      {{"clip.mov", "--", "-odd.mov", "--json", "--"},
       compress({.inputs = {at_cwd({"clip.mov"}), at_cwd({"-odd.mov"}), at_cwd({"--json"}), at_cwd({"--"})}})},
      {{"-"}, compress({.inputs = {at_cwd({"-"})}})},
      {{"~/clip.mov"}, compress({.inputs = {at_cwd({"~", "clip.mov"})}})},
      {{""}, compress({.inputs = {kCwd}})},
      {{"a.mov", "--json", "b.png"}, compress({.inputs = {at_cwd({"a.mov"}), at_cwd({"b.png"})}, .json = true})},
      {{"--=x", "--json"}, compress({.inputs = {at_cwd({"--json"})}})},

      // compress: flags, with a value after "=" ignored.
      {{"-q", "--dry-run=0", "--json=x"}, compress({.dryRun = true, .json = true, .quiet = true})},
      {{"--quiet"}, compress({.quiet = true})},

      // compress: --output.
      {{"--output=out/"}, compress({.output = at_cwd({"out"}), .outputIsFolder = true})},
      {{"--output=out\\"}, compress({.output = kOutWithBackslash, .outputIsFolder = true})},
      {{"--output=out"}, compress({.output = at_cwd({"out"})})},
      {{"--output=~\\Compressed"}, compress({.output = at_home({"Compressed"})})},
      {{"--output=~"}, compress({.output = kHome, .outputIsFolder = false})},
      {{"--output="}, compress({.output = kCwd})},
      {{"--output=a/", "--output=b"}, compress({.output = at_cwd({"b"})})},
      {{"--output=a", "--output=b/"}, compress({.output = at_cwd({"b"}), .outputIsFolder = true})},

      // compress: presets and contracts.
      {{"--preset=Web", "--preset=Small"}, compress({.preset = "Small"})},
      {{"--preset="}, compress({.preset = ""})},
      {{"--preset"}, required("--preset")},
      {{"--video-preset=A", "--audio-preset=Voice", "--video-preset=B", "--image-preset=~/x"},
       compress({.presetsByMediaType = {{"video", "B"}, {"image", "~/x"}, {"audio", "Voice"}}})},
      {{"--image-preset"}, required("--image-preset")},
      {{"--contract=-"}, compress({.contractSources = {"-"}})},
      {{"--contract=a.json", "--contract=b.json"},
       compress({.contractSources = {at_cwd({"a.json"}), at_cwd({"b.json"})}})},
      {{"--contract=~/c.json", "--contract=-"}, compress({.contractSources = {at_home({"c.json"}), "-"}})},
      {{"--contract=a\xff.json"}, compress({.contractSources = {at_cwd({"a\xEF\xBF\xBD.json"})}})},
      {{"--contract"}, required("--contract")},

      // compress: cpu threads.
      {{"--cpu-threads=+8"}, compress({.cpuThreads = 8})},
      {{"--cpu-threads=0"}, compress({.cpuThreads = 0})},
      {{"--cpu-threads=007"}, compress({.cpuThreads = 7})},
      {{"--cpu-threads=18446744073709551615"}, compress({.cpuThreads = UINT64_MAX})},
      {{"--cpu-threads=-1"}, kCpuThreads},
      {{"--cpu-threads="}, kCpuThreads},
      {{"--cpu-threads=1.5"}, kCpuThreads},
      {{"--cpu-threads=+"}, kCpuThreads},
      {{"--cpu-threads= 8"}, kCpuThreads},
      {{"--cpu-threads=18446744073709551616"}, kCpuThreads},
      {{"--cpu-threads"}, required("--cpu-threads")},
      {{"--cpu-threads=x", "--bogus"}, kCpuThreads},

      // compress: names and templates.
      {{"--filename-template=a=b"}, compress({.filenameTemplate = "a=b"})},
      {{"--filename-prefix="}, compress({.filenamePrefix = ""})},
      {{"--filename-prefix=small-", "--filename-prefix=tiny-"}, compress({.filenamePrefix = "tiny-"})},
      {{"--filename-template"}, required("--filename-template")},

      // compress: the five overrides, 0|1.
      {{"--skip-larger-outputs"}, compress({.skipLargerOutputs = true})},
      {{"--skip-larger-outputs=1"}, compress({.skipLargerOutputs = true})},
      {{"--skip-larger-outputs=0"}, compress({.skipLargerOutputs = false})},
      {{"--skip-larger-outputs=yes"}, zero_one("skip-larger-outputs", "yes")},
      {{"--skip-larger-outputs="}, zero_one("skip-larger-outputs", "")},
      {{"--skip-larger-outputs", "--skip-larger-outputs=0"}, compress({.skipLargerOutputs = false})},
      {{"--preserve-folder-structure=0", "--replace-original-files", "--hardware-acceleration=0",
        "--reach-target-sizes-without-acceleration=1"},
       compress({.preserveFolderStructure = false,
                 .replaceOriginalFiles = true,
                 .hardwareAcceleration = false,
                 .reachTargetSizesWithoutAcceleration = true})},
      {{"--hardware-acceleration=true"}, zero_one("hardware-acceleration", "true")},
      {{"--reach-target-sizes-without-acceleration=01"}, zero_one("reach-target-sizes-without-acceleration", "01")},

      // presets.
      {{"presets"}, presets(PresetsList{})},
      {{"presets", "--json"}, presets(PresetsList{.json = true})},
      {{"presets", "--media-type=audio"}, presets(PresetsList{.mediaType = "audio"})},
      {{"presets", "list", "--media-type=video", "--media-type=image"}, presets(PresetsList{.mediaType = "image"})},
      {{"presets", "help"}, kHelp},
      {{"presets", "list", "--help=1", "--bogus"}, kHelp},
      {{"presets", "--json", "get", "Web"}, kPresetsListUsage},
      {{"presets", "list", "x"}, kPresetsListUsage},
      {{"presets", "list", "--replace"}, kPresetsListUsage},
      {{"presets", "get", "Web", "--json"}, presets(PresetsGet{.idOrName = "Web"})},
      {{"presets", "get", "~/Web", "--media-type=video"}, presets(PresetsGet{"~/Web", "video"})},
      {{"presets", "get", "Web", "--replace"}, kPresetsGetUsage},
      {{"presets", "get", "Web", "--replace=0"}, presets(PresetsGet{.idOrName = "Web"})},
      {{"presets", "get"}, kPresetsGetUsage},
      {{"presets", "get", "Web", "--on-conflict=error"}, kPresetsGetUsage},
      {{"presets", "create", "web.json", "--media-type=video"}, kPresetsCreateUsage},
      {{"presets", "create", "-", "--on-conflict=rename"},
       presets(PresetsCreate{.source = "-", .onConflict = "rename"})},
      {{"presets", "create", "web.json", "--json"}, presets(PresetsCreate{.source = "web.json", .json = true})},
      {{"presets", "create", "web.json", "--if-revision=2"}, kPresetsCreateUsage},
      {{"presets", "update", "Web", "patch.json", "--on-conflict=error"}, kPresetsUpdateUsage},
      {{"presets", "update", "Web", "patch.json", "--if-revision=+3", "--replace"},
       presets(PresetsUpdate{.idOrName = "Web", .source = "patch.json", .replace = true, .ifRevision = 3})},
      {{"presets", "update", "Web", "-", "--media-type=image", "--json", "--replace=0"},
       presets(PresetsUpdate{"Web", "-", "image", false, std::nullopt, true})},
      {{"presets", "update", "Web"}, kPresetsUpdateUsage},
      {{"presets", "update", "Web", "p.json", "--if-revision=0"}, kIfRevision},
      {{"presets", "update", "Web", "p.json", "--if-revision=-1"}, kIfRevision},
      {{"presets", "update", "Web", "p.json", "--if-revision="}, kIfRevision},
      {{"presets", "update", "Web", "p.json", "--if-revision=18446744073709551616"}, kIfRevision},
      {{"presets", "update", "Web", "p.json", "--if-revision"}, required("--if-revision")},
      {{"presets", "update", "Web", "p.json", "--replace=2"}, zero_one("replace", "2")},
      {{"presets", "remove", "Web"}, presets(PresetsDelete{.idOrName = "Web"})},
      {{"presets", "delete", "Web", "--media-type=image", "--json"}, presets(PresetsDelete{"Web", "image", true})},
      {{"presets", "delete"}, kPresetsDeleteUsage},
      {{"presets", "remove", "a", "b"}, kPresetsDeleteUsage},
      {{"presets", "set-default", "standard", "--media-type=image"},
       presets(PresetsDefault{.idOrName = "standard", .mediaType = "image"})},
      {{"presets", "default", "Web", "--media-type=video", "--json"}, presets(PresetsDefault{"Web", "video", true})},
      {{"presets", "default", "Web"}, "--media-type=<video|image|audio> is required for presets default."},
      {{"presets", "default", "Web", "--replace"}, kPresetsDefaultUsage},
      {{"presets", "default"}, kPresetsDefaultUsage},
      {{"presets", "list", "--media-type=Video"}, "Unknown media type \"Video\". Use video, image, or audio."},
      {{"presets", "list", "--media-type= video"}, "Unknown media type \" video\". Use video, image, or audio."},
      {{"presets", "list", "--media-type"}, required("--media-type")},
      {{"presets", "list", "--on-conflict=merge"}, "--on-conflict must be error, rename, or replace."},
      {{"presets", "frobnicate", "--x"}, "Unknown option for presets frobnicate: --x"},
      {{"presets", "frobnicate"},
       "Unknown presets command: frobnicate. Use list, get, create, update, delete, or default."},
      {{"presets", "--x=1"}, "Unknown option for presets list: --x"},
      {{"presets", "-V"}, "Unknown option for presets list: -V"},
      {{"presets", "get", "--", "Web"}, "Unknown option for presets get: --"},
      {{"presets", "List"}, "Unknown presets command: List. Use list, get, create, update, delete, or default."},

      // contract.
      {{"contract"}, "Give a contract command: schema or validate. Run vellamora --help."},
      {{"contract", "help"}, kHelp},
      {{"contract", "-h"}, kHelp},
      {{"contract", "--help"}, kHelp},
      {{"contract", "schema", "video", "--help"}, kHelp},
      {{"contract", "--json", "schema", "video"}, "Unknown contract command: --json. Use schema or validate."},
      {{"contract", "schema", "video", "--json"}, contract(ContractSchema{"video"})},
      {{"contract", "schema", "Video"}, "Unknown media type \"Video\". Use video, image, or audio."},
      {{"contract", "schema", "video", "--require-name"}, kSchemaUsage},
      {{"contract", "schema", "video", "--require-name=0"}, contract(ContractSchema{"video"})},
      {{"contract", "schema", "video", "--mode=oneShot"}, kSchemaUsage},
      {{"contract", "schema"}, kSchemaUsage},
      {{"contract", "validate", "c.json", "--mode="}, "--mode must be oneShot or preset."},
      {{"contract", "validate", "c.json", "--mode=OneShot"}, "--mode must be oneShot or preset."},
      {{"contract", "validate", "c.json", "--mode=preset", "--require-name"},
       contract(ContractValidate{.source = "c.json", .mode = "preset", .requireName = true})},
      {{"contract", "validate", "-", "--json", "--mode=oneShot", "--mode=preset"},
       contract(ContractValidate{.source = "-", .mode = "preset", .json = true})},
      {{"contract", "validate", "~/c.json"}, contract(ContractValidate{.source = "~/c.json"})},
      {{"contract", "validate", "a.json", "b.json", "--mode=bogus"}, kValidateUsage},
      {{"contract", "validate"}, kValidateUsage},
      {{"contract", "validate", "c.json", "--mode"}, required("--mode")},
      {{"contract", "validate", "c.json", "--require-name=yes"}, zero_one("require-name", "yes")},
      {{"contract", "frob", "--bogus"}, "Unknown option for contract frob: --bogus"},
      {{"contract", "frob"}, "Unknown contract command: frob. Use schema or validate."},

      // watch.
      {{"watch"}, "Give a watch command: list, add, update or remove. Run vellamora --help."},
      {{"watched-folders"}, "Give a watch command: list, add, update or remove. Run vellamora --help."},
      {{"watch", "help"}, kHelp},
      {{"watch", "list", "--json"}, watch(WatchList{true})},
      {{"watched-folders", "list", "--json"}, watch(WatchList{true})},
      {{"watch", "list", "--json=0"}, watch(WatchList{true})},
      {{"watch", "list"}, watch(WatchList{})},
      {{"watch", "list", "--enabled"}, "watch list takes only --json."},
      {{"watch", "list", "x"}, "watch list takes only --json."},
      {{"watch", "list", "--image-preset="}, "watch list takes only --json."},
      {{"watch", "add"}, "Give the folder for watch add. Run vellamora --help."},
      {{"watch", "remove", "--json"}, "Give the folder for watch remove. Run vellamora --help."},
      {{"watch", "update", "a", "b", "--enabled=1"}, "watch update takes one folder (or id)."},
      {{"watch", "add", "clips"}, watch(WatchAdd{{.path = at_cwd({"clips"})}})},
      {{"watch", "add", "~/Movies", "--enabled", "--audio-preset=Podcast", "--json"},
       watch(WatchAdd{
           {.path = at_home({"Movies"}), .enabled = true, .presets = FolderPresetOptions{.audio = "Podcast"}}, true})},
      {{"watch", "add", "x", "--video-preset"}, required("--video-preset")},
      {{"watch", "add", "x", "--video-preset=~/Web"},
       watch(WatchAdd{{.path = at_cwd({"x"}), .presets = FolderPresetOptions{.video = "~/Web"}}})},
      {{"watch", "update", "3f2a", "--enabled=0"}, watch(WatchUpdate{{.id = "3f2a", .enabled = false}})},
      {{"watch", "update", "Pictures", "--enabled=1"},
       watch(WatchUpdate{{.path = at_cwd({"Pictures"}), .enabled = true}})},
      {{"watch", "update", kElsewhere, "--image-preset=default"},
       watch(WatchUpdate{{.path = kElsewhere, .presets = FolderPresetOptions{.image = "default"}}})},
      {{"watch", "update", "x", "--video-preset="},
       watch(WatchUpdate{{.id = "x", .presets = FolderPresetOptions{.video = ""}}})},
      {{"watch", "update", "x"}, "Give --enabled=0|1 or a preset to update a watched folder."},
      {{"watch", "update", "x", "--enabled=2"}, zero_one("enabled", "2")},
      {{"watch", "remove", "~\\Pics"}, watch(WatchRemove{{.path = at_home({"Pics"})}})},
      {{"watch", "remove", "3f2a", "--json"}, watch(WatchRemove{{.id = "3f2a"}, true})},
      {{"watch", "remove", "x", "--video-preset=Web"}, "watch remove takes a folder (or id) and only --json."},
      {{"watch", "remove", "x", "--enabled=0"}, "watch remove takes a folder (or id) and only --json."},
      {{"watch", "frob"}, "Unknown watch command: frob. Use list, add, update or remove."},
      {{"watch", "frob", "--bogus"}, "Unknown option for watch frob: --bogus"},
      {{"watch", "frob", "a", "b"}, "Unknown watch command: frob. Use list, add, update or remove."},
      {{"watch", "--json"}, "Unknown watch command: --json. Use list, add, update or remove."},

      // capabilities and about: whole words.
      {{"capabilities"}, Command(cmd::Capabilities{})},
      {{"capabilities", "--json", "--json"}, Command(cmd::Capabilities{true})},
      {{"capabilities", "--json=1"}, "Unknown option for capabilities: --json=1"},
      {{"capabilities", "now"}, "Unknown option for capabilities: now"},
      {{"capabilities", "-h", "now"}, kHelp},
      {{"capabilities", "--help=1"}, "Unknown option for capabilities: --help=1"},
      {{"about"}, Command(cmd::About{})},
      {{"about", "--json"}, Command(cmd::About{true})},
      {{"about", "x"}, "Unknown option for about: x"},
      {{"about", "--version"}, "Unknown option for about: --version"},

      // inspect.
      {{"inspect"}, Command(cmd::Inspect{})},
      {{"inspect", "-"}, "Unknown option for inspect: -"},
      {{"inspect", "a.mov", "--json", "b.png"}, Command(cmd::Inspect{{at_cwd({"a.mov"}), at_cwd({"b.png"})}, true})},
      {{"inspect", "~/clip.mov"}, Command(cmd::Inspect{{at_home({"clip.mov"})}, false})},
      {{"inspect", ""}, Command(cmd::Inspect{{kCwd}, false})},
      {{"inspect", "--", "x"}, "Unknown option for inspect: --"},
      {{"inspect", "--json=1"}, "Unknown option for inspect: --json=1"},

      // cache.
      {{"cache"}, "Give a cache command: clear. Run vellamora --help."},
      {{"cache", "help"}, kHelp},
      {{"cache", "--json", "clear"}, "Unknown cache command: --json. Use clear."},
      {{"cache", "clear", "--json=1"}, "Unknown option for cache clear: --json=1"},
      {{"cache", "clear", "--json"}, Command(cmd::Cache{true})},
      {{"cache", "clear"}, Command(cmd::Cache{})},
      {{"cache", "clear", "-h", "--bogus"}, kHelp},

      // queue.
      {{"queue"}, queue(std::nullopt)},
      {{"queue", "--json"}, queue(std::nullopt, true)},
      {{"queue", "status"}, queue(std::nullopt)},
      {{"queue", "pause", "--json"}, queue("pause", true)},
      {{"queue", "cancel"}, queue("cancel")},
      {{"queue", "Pause"}, fill(kQueueUnknown, "Pause")},
      {{"queue", "stop", "--bogus"}, "Unknown option for queue stop: --bogus"},
      {{"queue", "--bogus"}, "Unknown option for queue list: --bogus"},
      {{"queue", "--json", "pause"}, "Unknown option for queue list: pause"},
      {{"queue", "help"}, kHelp},
      {{"queue", "list", "help"}, "Unknown option for queue list: help"},
      {{"queue", "list", "--json=1"}, "Unknown option for queue list: --json=1"},

      // history: split words.
      {{"history"}, history(HistoryList{})},
      {{"history", "--limit=+10"}, history(HistoryList{10})},
      {{"history", "list", "--limit=0", "--json=0"}, history(HistoryList{0, true})},
      {{"history", "--limit=3", "--limit=7"}, history(HistoryList{7})},
      {{"history", "--limit=-1"}, "--limit must be a non-negative integer."},
      {{"history", "--limit="}, "--limit must be a non-negative integer."},
      {{"history", "--limit"}, "--limit needs a value after =, for example --limit=20."},
      {{"history", "clear", "--limit=5"}, "history clear does not take --limit."},
      {{"history", "clear", "--json"}, history(HistoryClear{true})},
      {{"history", "list", "10"}, "Unknown option for history list: 10"},
      {{"history", "frob", "--json"}, "Unknown history command: frob. Use list or clear."},
      {{"history", "--limit=5", "clear"}, "Unknown option for history list: clear"},
      {{"history", "help"}, kHelp},
      {{"history", "list", "--help=x"}, kHelp},
      {{"history", "list", "--bogus=1"}, "Unknown option for history list: --bogus"},

      // logs: split words.
      {{"logs"}, Command(cmd::Logs{})},
      {{"logs", "--path=no"}, Command(cmd::Logs{.pathOnly = true})},
      {{"logs", "--tail=50", "--tail=5", "--json"}, Command(cmd::Logs{.tail = 5, .json = true})},
      {{"logs", "--tail=0"}, Command(cmd::Logs{.tail = 0})},
      {{"logs", "--tail="}, "--tail must be a non-negative integer."},
      {{"logs", "--tail=5x"}, "--tail must be a non-negative integer."},
      {{"logs", "--tail"}, "--tail needs a value after =, for example --tail=50."},
      {{"logs", "--lines=5"}, "Unknown option for logs: --lines"},
      {{"logs", "x"}, "Unknown option for logs: x"},
      {{"logs", "--help", "--lines"}, kHelp},
  };
}

TEST(ParseArgs, EveryGrammarRow) {
  // One context serves the whole table, which is why its records are cleared at the start of each
  // round.
  FakeContext context;
  for (const Row& row : grammar_rows()) {
    // Adds the row's words to failures inside the loop body, as the line number would be the same
    // for all rows.
    SCOPED_TRACE(words_text(row.words));
    context.env_asked.clear();
    context.folders_asked.clear();
    Result<Command> got = parse_args(row.words, context);
    // The expected kind decides the branch, and each branch first makes sure that the parser's
    // answer is of that kind before reading the error or the command.
    if (const auto* message = std::get_if<std::string>(&row.expected.value)) {
      if (got) {
        ADD_FAILURE() << "expected the error \"" << *message << "\", got " << describe(*got).dump();
        // Goes on to the next row, so one wrong row does not hide the others. The checks on the
        // questions asked are skipped for this one.
        continue;
      }
      EXPECT_EQ(got.error().message, *message);
      // Every failing row must be a usage error with exit code 2, whatever its message.
      EXPECT_EQ(got.error().code_word(), "usage");
      EXPECT_EQ(got.error().exit_code, 2);
    } else {
      const Command& want = std::get<Command>(row.expected.value);
      if (!got) {
        ADD_FAILURE() << "expected " << describe(want).dump() << ", got the error " << got.error().message;
        continue;
      }
      // Compares the commands themselves. Both readable forms appear in the message, one above the
      // other, to make the differing field easy to spot.
      EXPECT_TRUE(*got == want) << "expected " << describe(want).dump() << "\n     got " << describe(*got).dump();
    }
    // Only the home folder variable is ever read, and only the targets of watch update and
    // remove are looked up.
    for (const std::string& name : context.env_asked) EXPECT_EQ(name, "USERPROFILE");
    // The size is tested first because rows such as {} and {"watch"} have no second word to look
    // at.
    const bool may_look_up = row.words.size() >= 2 && (row.words[0] == "watch" || row.words[0] == "watched-folders") &&
                             (row.words[1] == "update" || row.words[1] == "remove");
    // For the two target commands nothing is demanded here, since an absolute target is not looked
    // up and a relative one is.
    if (!may_look_up) {
      EXPECT_TRUE(context.folders_asked.empty());
    }
  }
}

// Checks how a target is told apart: an absolute path is taken as a path without a question, and a
// relative word becomes a path only if a folder of that name exists.
TEST(ParseArgs, WatchTargetLooksUpTheExpandedWordOnlyWhenItIsRelative) {
  FakeContext context;
  ASSERT_TRUE(parse_args({"watch", "remove", "Pictures"}, context));
  // The question is about "Pictures" itself and not "/work/Pictures": the word is looked up before
  // it is made absolute.
  EXPECT_EQ(context.folders_asked, std::vector<std::string>{"Pictures"});
  context.folders_asked.clear();
  // Absolute after expansion: a path, whether or not it exists.
  ASSERT_TRUE(parse_args({"watch", "remove", "~/Gone"}, context));
  // "~/Gone" became a path under the home folder, which is absolute, so nothing was asked.
  EXPECT_TRUE(context.folders_asked.empty());
  // A relative file or nothing at all is an id, kept as typed.
  auto got = parse_args({"watch", "remove", "notes.txt"}, context);
  // Stops the test here if parsing failed, because the next line reads the result.
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == watch(WatchRemove{{.id = "notes.txt"}}));
}

#ifdef _WIN32
// Drive Z's own current folder is Z:\tmp\x; the process's is on drive C.
TEST(ParseArgs, DriveRelativePathsStartFromThatDrivesFolder) {
  // Typed word and expected path. A lone "." disappears, but "sub\.." is kept and not folded away.
  // Drive C is not among the fake drives; its row expects the process's current folder, which lies
  // on that drive.
  const std::pair<std::string, std::string> table[] = {
      {"Z:clip.mov", "Z:\\tmp\\x\\clip.mov"},
      {"Z:sub\\..\\clip.mov", "Z:\\tmp\\x\\sub\\..\\clip.mov"},
      {"Z:", "Z:\\tmp\\x"},
      {"Z:.", "Z:\\tmp\\x"},
      {"C:clip.mov", at_cwd({"clip.mov"})},
      // A drive whose folder cannot be told: the path as typed.
      {"Y:clip.mov", "Y:clip.mov"},
  };
  for (const auto& [typed, absolute] : table) {
    SCOPED_TRACE(typed);
    FakeContext context;
    // Makes the typed word an existing folder, so that watch update at the end of the round takes
    // it as a path and not as an id.
    context.folders = {typed};
    auto input = parse_args({typed}, context);
    ASSERT_TRUE(input);
    EXPECT_EQ(std::get<cmd::Compress>(*input).options.inputs, std::vector<std::string>{absolute});
    // The input is there to fill the command; only the output is checked.
    auto output = parse_args({"a.mov", "--output=" + typed}, context);
    ASSERT_TRUE(output);
    EXPECT_EQ(std::get<cmd::Compress>(*output).options.output, absolute);
    // Not even "Z:" counts as an output folder, since no separator was typed at its end.
    EXPECT_FALSE(std::get<cmd::Compress>(*output).options.outputIsFolder);
    auto inspected = parse_args({"inspect", typed}, context);
    ASSERT_TRUE(inspected);
    EXPECT_EQ(std::get<cmd::Inspect>(*inspected).inputs, std::vector<std::string>{absolute});
    auto added = parse_args({"watch", "add", typed}, context);
    ASSERT_TRUE(added);
    // watch add takes its word as a path without asking whether the folder exists.
    EXPECT_TRUE(*added == watch(WatchAdd{{.path = absolute}}));
    // An existing folder named relative to a drive is a path target.
    auto updated = parse_args({"watch", "update", typed, "--enabled=0"}, context);
    ASSERT_TRUE(updated);
    EXPECT_TRUE(*updated == watch(WatchUpdate{{.path = absolute, .enabled = false}}));
  }
}

// Puts the process's current folder, and the one the command processor keeps for drive Z,
// back as they were.
class CurrentFolders {
 public:
  // Both values are read on construction, so the object has to be made before the test changes
  // either of them.
  CurrentFolders() : cwd_(std::filesystem::current_path()), drive_z_(variable()) {}
  ~CurrentFolders() {
    std::error_code ignored;
    // The error_code form does not throw on a failed change, which matters in a destructor. The
    // variable is written after the folder, so its saved value is the one that remains; a null
    // value deletes it if it was not set before.
    std::filesystem::current_path(cwd_, ignored);
    ::SetEnvironmentVariableW(L"=Z:", drive_z_ ? drive_z_->c_str() : nullptr);
  }

 private:
  static std::optional<std::wstring> variable() {
    // The size is counted in characters, including the closing zero.
    wchar_t buffer[1024];
    DWORD n = ::GetEnvironmentVariableW(L"=Z:", buffer, 1024);
    // Zero means that nothing could be read, and 1024 or more that the value did not fit and the
    // number is the size needed. Both count as not set.
    if (n == 0 || n >= 1024) return std::nullopt;
    return std::wstring(buffer, n);
  }
  std::filesystem::path cwd_;
  // Absent means that the variable has to be deleted again, not set to an empty text.
  std::optional<std::wstring> drive_z_;
};

// The system's own record of drive Z's folder (Wine's Z is the Linux root): as the current
// drive, and as another drive, whose folder the command processor keeps in "=Z:".
TEST(ParseArgs, ProcessContextMakesDriveRelativePathsAbsoluteOnTheirDrive) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The random number keeps runs at the same time from sharing, and deleting, one folder.
  const std::string folder = "Z:\\tmp\\vlm-drive-" + std::to_string(std::random_device{}());
  // Passing an error_code turns a missing drive into a plain false, and the test is then skipped
  // instead of failing.
  if (!fs::is_directory("Z:\\tmp", ignored)) GTEST_SKIP() << "no Z:\\tmp here";
  fs::create_directories(folder + "\\inbox");
  // Deletes the folder when the test ends, also when a failed ASSERT leaves it early, since
  // destructors still run then.
  struct Removed {
    std::string path;
    ~Removed() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removed{folder};
  // Declared after the folder's cleanup and so destroyed before it. The process leaves the folder
  // first, which Windows needs in order to delete it.
  CurrentFolders restore;
  const std::pair<std::string, std::string> table[] = {
      {"Z:clip.mov", folder + "\\clip.mov"},
      {"Z:sub\\..\\clip.mov", folder + "\\sub\\..\\clip.mov"},
      {"Z:", folder},
      {"Z:.", folder},
  };
  // The rows are the same in both rounds. First Z is the current drive and its folder is the
  // process's own; then C is current and the folder of Z comes from the "=Z:" variable.
  for (bool z_is_current : {true, false}) {
    SCOPED_TRACE(z_is_current ? "Z is the current drive" : "C is the current drive");
    // Widening character by character works because the folder's name is plain ASCII.
    ASSERT_TRUE(::SetCurrentDirectoryW(std::wstring(folder.begin(), folder.end()).c_str()));
    if (!z_is_current) {
      ::SetEnvironmentVariableW(L"=Z:", std::wstring(folder.begin(), folder.end()).c_str());
      // The move to C comes after "=Z:" is set. From here on, a path such as "Z:clip.mov" can no
      // longer be answered from the process's current folder.
      ASSERT_TRUE(::SetCurrentDirectoryW(L"C:\\"));
    }
    for (const auto& [typed, absolute] : table) {
      SCOPED_TRACE(typed);
      // Asks the platform function directly as well, so a failure here but not below, or the other
      // way round, tells which layer differs.
      EXPECT_EQ(platform::absolutize_path(typed), absolute);
      // Without a context argument the parser uses the process's own.
      auto input = parse_args({typed});
      ASSERT_TRUE(input);
      EXPECT_EQ(std::get<cmd::Compress>(*input).options.inputs, std::vector<std::string>{absolute});
      // The input is absolute, so the round's current drive has no bearing on it.
      auto output = parse_args({"C:\\a.mov", "--output=" + typed});
      ASSERT_TRUE(output);
      EXPECT_EQ(std::get<cmd::Compress>(*output).options.output, absolute);
      auto inspected = parse_args({"inspect", typed});
      ASSERT_TRUE(inspected);
      EXPECT_EQ(std::get<cmd::Inspect>(*inspected).inputs, std::vector<std::string>{absolute});
      auto added = parse_args({"watch", "add", typed});
      ASSERT_TRUE(added);
      EXPECT_TRUE(*added == watch(WatchAdd{{.path = absolute}}));
    }
    // Named relative to its drive, an existing folder is a path target.
    for (const auto& [typed, absolute] : {std::pair<std::string, std::string>{"Z:inbox", folder + "\\inbox"},
                                          {"Z:.", folder}}) {
      // The bare --enabled stands for 1 and is there because an update needs something to change.
      auto updated = parse_args({"watch", "update", typed, "--enabled"});
      ASSERT_TRUE(updated);
      EXPECT_TRUE(*updated == watch(WatchUpdate{{.path = absolute, .enabled = true}})) << typed;
    }
  }
}
#endif

TEST(ParseArgs, WithoutHomeFolderTildeTextsStayAsTyped) {
  FakeContext context;
  // The context now says that the variable is not set, which differs from an empty home folder.
  context.home = std::nullopt;
  auto out = parse_args({"--output=~\\Compressed", "--contract=~/c.json"}, context);
  ASSERT_TRUE(out);
  const JobOptions& options = std::get<cmd::Compress>(*out).options;
#ifdef _WIN32
  // The backslash separates folders here, so a folder named "~" appears under the current one.
  EXPECT_EQ(options.output, at_cwd({"~", "Compressed"}));
#else
  // Here the backslash is an ordinary character, and the whole text is one file name.
  EXPECT_EQ(options.output, at_cwd({"~\\Compressed"}));
#endif
  // The forward slash separates on both platforms, so one expectation serves both.
  EXPECT_EQ(options.contractSources, std::vector<std::string>{at_cwd({"~", "c.json"})});

  auto inspected = parse_args({"inspect", "~"}, context);
  ASSERT_TRUE(inspected);
  // Even a lone "~" is then an ordinary name in the current folder.
  EXPECT_EQ(std::get<cmd::Inspect>(*inspected).inputs, std::vector<std::string>{at_cwd({"~"})});

  // A relative "~" folder name of watch update is then an id, unless it exists.
  auto target = parse_args({"watch", "update", "~/Pics", "--enabled"}, context);
  ASSERT_TRUE(target);
  // The fake knows "Pictures" but not "~/Pics", so the target is kept as typed, as an id.
  EXPECT_TRUE(*target == watch(WatchUpdate{{.id = "~/Pics", .enabled = true}}));
}

TEST(ExpandHome, OnlyALoneTildeOrTildeAndSeparator) {
  FakeContext context;
  EXPECT_EQ(expand_home("~", context), kHome);
  EXPECT_EQ(expand_home("~/a", context), at_home({"a"}));
  // Both separators are recognised after the tilde on either platform. The typed one is dropped
  // and the platform's own is put in its place.
  EXPECT_EQ(expand_home("~\\a", context), at_home({"a"}));
  // This text and the next two return before the home folder is needed, which is why three
  // questions are counted for six calls.
  EXPECT_EQ(expand_home("~user\\x", context), "~user\\x");
  EXPECT_EQ(expand_home("a\\~", context), "a\\~");
  EXPECT_EQ(expand_home("", context), "");
  // The variable is read only for texts that can be expanded.
  EXPECT_EQ(context.env_asked.size(), 3u);
  // A variable that is set but empty is used as it is: "~" becomes an empty text and does not stay
  // "~".
  context.home = std::string();
  EXPECT_EQ(expand_home("~", context), "");
}

TEST(OptionHelpers, SplitOption) {
  auto whole = split_option("--json");
  EXPECT_EQ(whole.name, "--json");
  // No "=" means no value. The next case ends in "=" and has one that is empty, and the option
  // parsers treat the two differently.
  EXPECT_FALSE(whole.value);
  auto empty = split_option("--preset=");
  EXPECT_EQ(empty.name, "--preset");
  ASSERT_TRUE(empty.value);
  EXPECT_EQ(*empty.value, "");
  // The split is at the first "=", so the second belongs to the value.
  auto later = split_option("--filename-template=a=b");
  EXPECT_EQ(later.name, "--filename-template");
  EXPECT_EQ(*later.value, "a=b");
}

TEST(OptionHelpers, ParseUnsigned) {
  // 18446744073709551615 is the largest 64-bit number and is accepted; one more is refused and
  // does not wrap round to 0. A single plus sign and leading zeros pass, while spaces and a sign
  // without digits do not.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"007", 7},
      {"+3", 3},
      {"18446744073709551615", UINT64_MAX},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"++1", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_unsigned(text), want) << text;
}

TEST(OptionHelpers, CpuThreadsError) {
  CliError error = cpu_threads_error();
  // The same text is expected from the table's rows for --cpu-threads, so the helper and the
  // parser must agree on it.
  EXPECT_EQ(error.message, kCpuThreads);
  EXPECT_EQ(error.code_word(), "usage");
  EXPECT_EQ(error.exit_code, 2);
}

TEST(ParseArgs, ProcessContextUsesTheCurrentFolder) {
  auto got = parse_args({"inspect", "clip.mov"});
  ASSERT_TRUE(got);
  // The current folder of the test process is not known beforehand, so the expected path is worked
  // out from it by the platform function.
  EXPECT_EQ(std::get<cmd::Inspect>(*got).inputs, std::vector<std::string>{platform::absolutize_path("clip.mov")});

  // "." is a folder that exists, so it is a path; a name of nothing is an id.
  auto folder = parse_args({"watch", "remove", "."});
  ASSERT_TRUE(folder);
  // The word is made absolute as well, not merely recognised as a folder.
  EXPECT_TRUE(*folder == watch(WatchRemove{{.path = platform::absolutize_path(".")}}));
  // This relies on no folder of that name in the directory where the tests run.
  auto id = parse_args({"watch", "remove", "no-such-folder-3f2a"});
  ASSERT_TRUE(id);
  EXPECT_TRUE(*id == watch(WatchRemove{{.id = "no-such-folder-3f2a"}}));
}

// Since C++20 u8string() returns char8_t text, which does not convert to std::string by itself, so
// the characters are copied. On Windows, path::string() could use another encoding than UTF-8.
std::string utf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The process context asks the file system itself: a folder is a path target, a file or
// nothing is an id.
TEST(ParseArgs, ProcessContextTellsFoldersFromFilesAndNothing) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The random part keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vellamora-args-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "Pics");
  // The temporary stream is closed when the statement ends, so the file is there for the questions
  // below.
  std::ofstream(dir / "notes.txt") << "x";
  const ParseContext& context = process_parse_context();
  EXPECT_TRUE(context.is_existing_folder(utf8(dir / "Pics")));
  // The name exists but is a file, and that is answered like a name that does not exist.
  EXPECT_FALSE(context.is_existing_folder(utf8(dir / "notes.txt")));
  EXPECT_FALSE(context.is_existing_folder(utf8(dir / "gone")));
  EXPECT_FALSE(context.is_existing_folder(""));

  // Relative names, when the temporary folder can be reached from the current one.
  const fs::path relative = fs::relative(dir, fs::current_path(), ignored);
  // relative() gives an empty path when there is no way from one folder to the other, for instance
  // between two Windows drives. This part is then passed over, because an absolute target would be
  // a path without any lookup.
  if (!relative.empty() && relative.is_relative()) {
    const std::string folder = utf8(relative / "Pics");
    const std::string file = utf8(relative / "notes.txt");
    auto as_folder = parse_args({"watch", "remove", folder});
    ASSERT_TRUE(as_folder);
    // The expected path is made from the same relative text, so any ".." in it is treated alike on
    // both sides.
    EXPECT_TRUE(*as_folder == watch(WatchRemove{{.path = platform::absolutize_path(folder)}}));
    auto as_id = parse_args({"watch", "update", file, "--enabled"});
    ASSERT_TRUE(as_id);
    // The file exists, but a target must be a folder to count as a path, so the relative text is
    // kept unchanged as an id.
    EXPECT_TRUE(*as_id == watch(WatchUpdate{{.id = file, .enabled = true}}));
  }
  // A failure to delete is ignored, so it does not turn a passed test into a failed one.
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace vellamora
