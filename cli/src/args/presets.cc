// The presets and contract grammars: a sub-command word first, then positional and option
// words in any order; the checks of the sub-command come after the last word, so an option
// error always wins over a sub-command error.
#include "args/grammar.h"

namespace vellamora::grammar {
namespace {

// Collects the words without regard to which sub-command may take them. The optional fields keep
// "not given" apart from any given value, which is what lets presets() refuse options that do not
// fit. replace is a plain bool, so a false flag looks the same as no flag.
struct PresetsWords {
  std::vector<std::string> positional;
  std::optional<MediaType> mediaType;
  std::optional<std::string> onConflict;
  std::optional<std::uint64_t> ifRevision;
  bool replace = false;
  bool json = false;
  bool help = false;
};

// Reads the words after the sub-command; stops at the first error or at a help word.
std::optional<CliError> read_presets_words(It begin, It end, std::string_view sub, PresetsWords& out) {
  for (It it = begin; it != end; ++it) {
    const std::string& word = *it;
    // "-" alone lands here, which is how "create -" gets its file argument. A name that begins
    // with a dash has to be written in another way, such as ./-x, to count as positional.
    if (is_positional(word)) {
      out.positional.push_back(word);
      continue;
    }
    auto [name, value] = split_option(word);
    if (name == "-h" || name == "--help") {
      // The words after help are not read. The caller must test help before it counts positional
      // words, or "presets get --help" would end in the usage error for a missing name.
      out.help = true;
      return std::nullopt;
    } else if (name == "--json") {
      out.json = true;
    } else if (name == "--replace") {
      auto flag = parse_zero_one("replace", value);
      if (!flag) return std::move(flag).error();
      out.replace = *flag;
    } else if (name == "--media-type") {
      auto text = require_value(value, name);
      if (!text) return std::move(text).error();
      auto media = parse_media_type(*text);
      if (!media) return std::move(media).error();
      out.mediaType = std::move(media).value();
    } else if (name == "--on-conflict") {
      auto text = require_value(value, name);
      if (!text) return std::move(text).error();
      // The match is exact and case-sensitive, and it happens while reading, so a bad value is
      // reported even for a sub-command that does not take the option.
      if (*text != "error" && *text != "rename" && *text != "replace") {
        return usage_error("--on-conflict must be error, rename, or replace.");
      }
      out.onConflict = std::move(text).value();
    } else if (name == "--if-revision") {
      auto text = require_value(value, name);
      if (!text) return std::move(text).error();
      auto revision = parse_unsigned(*text);
      // The failed parse is tested first because the second test reads the number. Zero parses but
      // is refused, so 1 is the smallest revision accepted.
      if (!revision || *revision == 0) return usage_error("--if-revision must be a positive integer.");
      out.ifRevision = *revision;
    } else {
      return usage_error("Unknown option for presets " + std::string(sub) + ": " + std::string(name));
    }
  }
  return std::nullopt;
}

// Adds the two outer layers, cmd::Presets and then Command, so each branch below can pass its own
// record and let it convert to PresetsCommand.
Command presets_command(PresetsCommand command) { return Command(cmd::Presets{std::move(command)}); }

}  // namespace

Result<Command> presets(It begin, It end) {
  std::string sub = "list";
  It rest = begin;
  // A leading option leaves rest at begin, so "presets --json" is list with --json still to be
  // read. "presets -" also becomes list, and then fails because "-" counts as one positional word.
  if (begin != end && !begin->starts_with("-")) {
    sub = *begin;
    ++rest;
    // As the first word, help wins before anything else is read, so "presets help --bad" still
    // shows help.
    if (sub == "help") return Command(cmd::Help{});
  }
  PresetsWords words;
  // Here a filled optional is the failure and nullopt means that reading ended well, possibly at a
  // help word.
  if (auto error = read_presets_words(rest, end, sub, words)) return std::move(*error);
  if (words.help) return Command(cmd::Help{});

  const std::size_t n = words.positional.size();
  // list, get, delete and default take neither --on-conflict, --if-revision nor --replace.
  const bool plain = !words.onConflict && !words.ifRevision && !words.replace;
  if (sub == "list") {
    if (n == 0 && plain) return presets_command(PresetsList{words.mediaType, words.json});
    return usage_error("Usage: vellamora presets [list] [--media-type=video|image|audio] [--json]");
  }
  if (sub == "get") {
    if (n == 1 && plain) return presets_command(PresetsGet{words.positional[0], words.mediaType});
    return usage_error("Usage: vellamora presets get <name or id> [--media-type=...]");
  }
  if (sub == "create") {
    // create is the one sub-command that takes --on-conflict, so plain cannot be used and the
    // other three options are refused one by one.
    if (n == 1 && !words.mediaType && !words.ifRevision && !words.replace) {
      return presets_command(PresetsCreate{words.positional[0], words.onConflict, words.json});
    }
    return usage_error("Usage: vellamora presets create <file or -> [--on-conflict=error|rename|replace] [--json]");
  }
  if (sub == "update") {
    // Needs both words, the preset first and the file or "-" second. Of the collected options only
    // --on-conflict is refused; the rest are passed on, with ifRevision empty when it was not
    // given.
    if (n == 2 && !words.onConflict) {
      return presets_command(PresetsUpdate{words.positional[0], words.positional[1], words.mediaType, words.replace,
                                           words.ifRevision, words.json});
    }
    return usage_error(
        "Usage: vellamora presets update <name or id> <file or -> [--media-type=...] [--replace] "
        "[--if-revision=N] [--json]");
  }
  if (sub == "delete" || sub == "remove") {
    if (n == 1 && plain) return presets_command(PresetsDelete{words.positional[0], words.mediaType, words.json});
    return usage_error("Usage: vellamora presets delete <name or id> [--media-type=...] [--json]");
  }
  if (sub == "default" || sub == "set-default") {
    if (n == 1 && plain) {
      // The word count is checked first, so "presets default" alone gets the usage text and
      // "presets default x" gets this more exact message. The next line reads mediaType and relies
      // on this test.
      if (!words.mediaType) return usage_error("--media-type=<video|image|audio> is required for presets default.");
      return presets_command(PresetsDefault{words.positional[0], *words.mediaType, words.json});
    }
    return usage_error(
        "Usage: vellamora presets default <name or id|standard> --media-type=video|image|audio [--json]");
  }
  return usage_error("Unknown presets command: " + sub + ". Use list, get, create, update, delete, or default.");
}

Result<Command> contract(It begin, It end) {
  if (begin == end) return usage_error("Give a contract command: schema or validate. Run vellamora --help.");
  // Refers to the caller's word, which outlives the call, and is read only after the empty case
  // has returned.
  const std::string& sub = *begin;
  if (sub == "-h" || sub == "help" || sub == "--help") return Command(cmd::Help{});

  std::vector<std::string> positional;
  std::optional<std::string> mode;
  bool requireName = false;
  bool json = false;
  for (It it = begin + 1; it != end; ++it) {
    const std::string& word = *it;
    if (is_positional(word)) {
      positional.push_back(word);
      continue;
    }
    auto [name, value] = split_option(word);
    if (name == "-h" || name == "--help") {
      return Command(cmd::Help{});
    } else if (name == "--json") {
      json = true;
    } else if (name == "--mode") {
      auto text = require_value(value, name);
      if (!text) return std::move(text).error();
      // Kept unchecked for now, because what counts as wrong depends on the sub-command: validate
      // accepts two spellings and schema accepts no mode at all.
      mode = std::move(text).value();
    } else if (name == "--require-name") {
      auto flag = parse_zero_one("require-name", value);
      if (!flag) return std::move(flag).error();
      requireName = *flag;
    } else {
      return usage_error("Unknown option for contract " + sub + ": " + std::string(name));
    }
  }

  if (sub == "validate") {
    if (positional.size() != 1) {
      return usage_error("Usage: vellamora contract validate <file or -> [--mode=oneShot|preset] [--json]");
    }
    // Without --mode the empty optional is passed on, so it stays visible that no mode was chosen.
    if (mode && *mode != "oneShot" && *mode != "preset") return usage_error("--mode must be oneShot or preset.");
    return Command(cmd::Contract{ContractValidate{positional[0], mode, requireName, json}});
  }
  if (sub == "schema") {
    // Any mode is refused here whatever its text, so "contract schema video --mode=x" gets the
    // usage text and not the message about the two modes. This test also guards the read of
    // positional[0] below.
    if (positional.size() != 1 || mode || requireName) {
      return usage_error("Usage: vellamora contract schema <video|image|audio>");
    }
    auto media = parse_media_type(positional[0]);
    if (!media) return std::move(media).error();
    return Command(cmd::Contract{ContractSchema{std::move(media).value()}});
  }
  return usage_error("Unknown contract command: " + sub + ". Use schema or validate.");
}

}  // namespace vellamora::grammar
