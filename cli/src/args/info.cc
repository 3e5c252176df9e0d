// The grammars of the information and maintenance commands. capabilities, inspect, cache,
// queue and about compare each word whole (--json=1 is not --json there); history and logs
// split option words at "=" and compare the name alone.
#include "args/grammar.h"

namespace vellamora::grammar {
namespace {

// Compares the whole word it is given. The callers that pass a raw word do not take --help=1 as
// help, while history and logs pass only the name before "=" and so do.
bool is_help(std::string_view word) { return word == "-h" || word == "--help"; }

// The grammar of a command whose only option is --json.
Result<bool> json_only(It begin, It end, std::string_view command, bool& help) {
  bool json = false;
  for (It it = begin; it != end; ++it) {
    if (is_help(*it)) {
      // Help ends the scan at once, so "--help --bad" shows help while "--bad --help" is an error.
      // The value returned here does not matter, since callers look at help before they read it.
      help = true;
      return json;
    }
    if (*it != "--json") return usage_error("Unknown option for " + std::string(command) + ": " + *it);
    json = true;
  }
  return json;
}

// list when there are no words or the first word is an option; the first word otherwise.
std::string_view sub_command(It& begin, It end) {
  // begin moves only when a word is consumed, so a caller can compare it with its own start to
  // tell a typed word from the default. For "queue --json" it stays put and --json is still read
  // as an option.
  if (begin == end || begin->starts_with("-")) return "list";
  return *begin++;
}

std::optional<std::uint64_t> count_value(std::optional<std::string_view> value) {
  // A missing value and a bad number both give nullopt, so callers test for the missing value
  // first to word that error differently.
  if (!value) return std::nullopt;
  return parse_unsigned(*value);
}

}  // namespace

Result<Command> capabilities(It begin, It end) {
  bool help = false;
  auto json = json_only(begin, end, "capabilities", help);
  // The error has to be handled first: after a failure there is no value to read, and help is
  // still false.
  if (!json) return std::move(json).error();
  if (help) return Command(cmd::Help{});
  return Command(cmd::Capabilities{*json});
}

Result<Command> about(It begin, It end) {
  bool help = false;
  auto json = json_only(begin, end, "about", help);
  if (!json) return std::move(json).error();
  if (help) return Command(cmd::Help{});
  return Command(cmd::About{*json});
}

Result<Command> inspect(It begin, It end, const ParseContext& context) {
  cmd::Inspect result;
  for (It it = begin; it != end; ++it) {
    const std::string& word = *it;
    // "-" alone is an option word here, and there is no "--" end of options.
    if (word.starts_with("-")) {
      if (is_help(word)) return Command(cmd::Help{});
      if (word != "--json") return usage_error("Unknown option for inspect: " + word);
      result.json = true;
      continue;
    }
    // "~" is expanded before the path is made absolute, or it would be taken as a name inside the
    // current folder. With no words at all the list stays empty and the command is still returned.
    result.inputs.push_back(absolute_path(expand_home(word, context), context));
  }
  return Command(std::move(result));
}

Result<Command> cache(It begin, It end) {
  if (begin == end) return usage_error("Give a cache command: clear. Run vellamora --help.");
  const std::string& sub = *begin;
  if (sub == "-h" || sub == "help" || sub == "--help") return Command(cmd::Help{});
  if (sub != "clear") return usage_error("Unknown cache command: " + sub + ". Use clear.");
  bool help = false;
  // begin + 1 is in range because the empty case returned above. Only options may follow clear, so
  // "cache clear help" is reported as an unknown option.
  auto json = json_only(begin + 1, end, "cache clear", help);
  if (!json) return std::move(json).error();
  if (help) return Command(cmd::Help{});
  return Command(cmd::Cache{*json});
}

Result<Command> queue(It begin, It end) {
  It it = begin;
  std::string sub(sub_command(it, end));
  // The iterator test limits this to a typed word. The bare word help counts only in first place;
  // later on it is an unknown option.
  if (it != begin && sub == "help") return Command(cmd::Help{});
  bool json = false;
  for (; it != end; ++it) {
    if (is_help(*it)) return Command(cmd::Help{});
    if (*it != "--json") return usage_error("Unknown option for queue " + sub + ": " + *it);
    json = true;
  }
  // list and status give the same command, with no action word; the four below pass their word on
  // as typed.
  if (sub == "list" || sub == "status") return Command(cmd::Queue{QueueCommand{std::nullopt, json}});
  if (sub == "pause" || sub == "resume" || sub == "clear" || sub == "cancel") {
    return Command(cmd::Queue{QueueCommand{sub, json}});
  }
  // The sub-command is judged after the options, so "queue foo --bad" complains about --bad and
  // "queue foo --help" shows help.
  return usage_error("Unknown queue command: " + sub + ". Use list, pause, resume, clear, or cancel.");
}

Result<Command> history(It begin, It end) {
  It it = begin;
  std::string sub(sub_command(it, end));
  if (it != begin && sub == "help") return Command(cmd::Help{});
  bool json = false;
  std::optional<std::uint64_t> limit;
  for (; it != end; ++it) {
    auto [name, value] = split_option(*it);
    if (is_help(name)) return Command(cmd::Help{});
    if (name == "--json") {
      // Any text after "=" is ignored here, so --json=1 also turns JSON on.
      json = true;
    } else if (name == "--limit") {
      if (!value) return usage_error("--limit needs a value after =, for example --limit=20.");
      // A repeated --limit overwrites the earlier one, but each is checked as it is read, so a bad
      // first value fails even if a good one follows.
      limit = count_value(value);
      if (!limit) return usage_error("--limit must be a non-negative integer.");
    } else {
      return usage_error("Unknown option for history " + sub + ": " + std::string(name));
    }
  }
  if (sub == "list") return Command(cmd::History{HistoryList{limit, json}});
  if (sub == "clear") {
    // limit is set only when the option was given and parsed, so "history clear --limit=0" is
    // refused too, rather than being taken as no limit.
    if (limit) return usage_error("history clear does not take --limit.");
    return Command(cmd::History{HistoryClear{json}});
  }
  return usage_error("Unknown history command: " + sub + ". Use list or clear.");
}

Result<Command> logs(It begin, It end) {
  cmd::Logs result;
  for (It it = begin; it != end; ++it) {
    auto [name, value] = split_option(*it);
    if (is_help(name)) return Command(cmd::Help{});
    if (name == "--path") {
      result.pathOnly = true;
    } else if (name == "--json") {
      result.json = true;
    } else if (name == "--tail") {
      if (!value) return usage_error("--tail needs a value after =, for example --tail=50.");
      result.tail = count_value(value);
      // An empty tail in the result means the option was not given, so a failed parse must return
      // here or it would pass for that.
      if (!result.tail) return usage_error("--tail must be a non-negative integer.");
    } else {
      // logs has no sub-commands and no positional words, so a plain word also ends up here.
      return usage_error("Unknown option for logs: " + std::string(name));
    }
  }
  return Command(std::move(result));
}

}  // namespace vellamora::grammar
