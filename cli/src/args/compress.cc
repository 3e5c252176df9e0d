// The compress grammar: fills JobOptions from the words of a compress command line.
#include "args/grammar.h"

namespace vellamora {

// Returned by compress for any --cpu-threads text that parse_unsigned rejects, whatever the cause.
CliError cpu_threads_error() { return usage_error("--cpu-threads must be a non-negative integer (0 = all cores)."); }

}  // namespace vellamora

namespace vellamora::grammar {
namespace {

// Removes leading dashes only, so "--hardware-acceleration" gives "hardware-acceleration" and a
// name made of dashes gives an empty view. The result points into the caller's characters.
std::string_view strip_dashes(std::string_view name) {
  while (!name.empty() && name[0] == '-') name.remove_prefix(1);
  return name;
}

// The five 0|1 overrides of the app's output settings.
struct Override {
  std::string_view name;
  // A pointer to member lets one branch of compress set whichever field matched. The optional
  // keeps an explicit 0 distinct from an option that was not given.
  std::optional<bool> JobOptions::*field;
};
constexpr Override kOverrides[] = {
    {"--skip-larger-outputs", &JobOptions::skipLargerOutputs},
    {"--preserve-folder-structure", &JobOptions::preserveFolderStructure},
    {"--replace-original-files", &JobOptions::replaceOriginalFiles},
    {"--hardware-acceleration", &JobOptions::hardwareAcceleration},
    {"--reach-target-sizes-without-acceleration", &JobOptions::reachTargetSizesWithoutAcceleration},
};

// Matches the whole name, dashes included. Null sends compress on to its unknown-option error.
const Override* find_override(std::string_view name) {
  for (const Override& o : kOverrides) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

}  // namespace

// Reads the words once, left to right, and stops at the first error or help/version request. A
// value comes from the option's own word; the next word is never consumed. Repeating --output or
// --preset keeps the last value, while inputs and contract sources accumulate in order.
Result<Command> compress(It begin, It end, const ParseContext& context) {
  JobOptions options;
  bool options_ended = false;
  for (It it = begin; it != end; ++it) {
    const std::string& word = *it;
    // Once "--" has been seen, even a word like "--json" is an input.
    if (options_ended || is_positional(word)) {
      // The "~" of an input is the user's own: it is not expanded.
      options.inputs.push_back(absolute_path(word, context));
      continue;
    }
    auto [name, value] = split_option(word);
    if (name == "--") {
      options_ended = true;
    } else if (name == "-h" || name == "--help") {
      return Command(cmd::Help{});
    } else if (name == "-V" || name == "--version") {
      return Command(cmd::Version{});
    } else if (name == "-q" || name == "--quiet") {
      options.quiet = true;
    } else if (name == "--json") {
      options.json = true;
    } else if (name == "--dry-run") {
      options.dryRun = true;
    } else if (name == "--output" || name == "--preset" || name == "--video-preset" || name == "--image-preset" ||
               name == "--audio-preset" || name == "--contract" || name == "--cpu-threads" ||
               name == "--filename-prefix" || name == "--filename-template") {
      auto required = require_value(value, name);
      if (!required) return std::move(required).error();
      std::string text = std::move(required).value();
      if (name == "--output") {
        // Read from the text as typed, because the resolved path need not keep its trailing
        // separator: "out/" means a folder, "out" does not.
        options.outputIsFolder = !text.empty() && (text.back() == '/' || text.back() == '\\');
        options.output = absolute_path(expand_home(text, context), context);
      } else if (name == "--preset") {
        options.preset = std::move(text);
      } else if (name == "--contract") {
        // A lone "-" is kept as it stands instead of being resolved as a file name.
        options.contractSources.push_back(text == "-" ? text
                                                      : path_text(absolute_path(expand_home(text, context), context)));
      } else if (name == "--cpu-threads") {
        auto threads = parse_unsigned(text);
        if (!threads) return cpu_threads_error();
        options.cpuThreads = *threads;
      } else if (name == "--filename-prefix") {
        options.filenamePrefix = std::move(text);
      } else if (name == "--filename-template") {
        options.filenameTemplate = std::move(text);
      } else {
        // --video-preset, --image-preset, --audio-preset
        std::string media(name.substr(2, name.size() - 2 - std::string_view("-preset").size()));
        // For "--video-preset", 14 - 2 - 7 leaves the five characters "video" as the key. A name
        // added to the shared list above without its own branch would also land here.
        options.presetsByMediaType[media] = std::move(text);
      }
    } else if (const Override* override_option = find_override(name)) {
      auto flag = parse_zero_one(strip_dashes(name), value);
      // Tests whether parsing succeeded, not the parsed value, so a valid 0 goes on to store
      // false.
      if (!flag) return std::move(flag).error();
      options.*(override_option->field) = *flag;
    } else {
      return usage_error("Unknown option: " + std::string(name) + ". Run vellamora --help for the options.");
    }
  }
  // An empty input list is not rejected here.
  return Command(cmd::Compress{std::move(options)});
}

}  // namespace vellamora::grammar
