/*
 * Turns the words of the command line into one Command, or a usage error. parse_args picks a
 * grammar by the first word and hands it the rest; the grammars that resolve paths also get a
 * ParseContext, through which questions about the environment, the current folders and existing
 * folders go. The default context asks the running process, and a derived one can answer
 * differently. The helpers split option words, read their values and expand a leading "~".
 */
#include "args/args.h"

#include "args/grammar.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vellamora {

std::optional<std::string> ParseContext::env(const std::string& name) const { return platform::get_env(name); }

std::optional<std::string> ParseContext::current_directory() const { return platform::current_directory(); }

std::optional<std::string> ParseContext::drive_current_directory(std::string_view drive) const {
  return platform::drive_current_directory(drive);
}

// Links are followed; an empty word names no folder.
bool ParseContext::is_existing_folder(const std::string& path) const {
  return !path.empty() && platform::is_folder(path);
}

const ParseContext& process_parse_context() {
  // A function-local static is built once, on first use, and lives until the program ends, so the
  // returned reference stays valid.
  static const ParseContext context;
  return context;
}

SplitOption split_option(std::string_view word) {
  // The first "=" divides the word, so a value may contain more of them: "--filename-template=a=b"
  // gives the value "a=b".
  auto at = word.find('=');
  if (at == std::string_view::npos) return {word, std::nullopt};
  return {word.substr(0, at), word.substr(at + 1)};
}

// The name comes without its dashes, as the message adds them. A bare option counts as 1, but an
// empty value after "=" is refused.
Result<bool> parse_zero_one(std::string_view name, std::optional<std::string_view> value) {
  if (!value) return true;
  if (*value == "0") return false;
  if (*value == "1") return true;
  std::string n(name);
  return usage_error("--" + n + " takes 0 or 1, not \"" + std::string(*value) + "\" (for example --" + n + "=1).");
}

// Here the name includes its dashes. An empty value is accepted; only a missing "=" is an error.
Result<std::string> require_value(std::optional<std::string_view> value, std::string_view name) {
  if (value) return std::string(*value);
  std::string n(name);
  return usage_error(n + " needs a value after =, for example " + n + "=\"<value>\".");
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // One plus sign is dropped, so "+3" reads as 3, while "++1" still has a sign left for
  // parse_decimal to refuse.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return parse_decimal(text);
}

std::string expand_home(std::string_view text, const ParseContext& context) {
  if (text.empty() || text[0] != '~') return std::string(text);
  bool whole = text.size() == 1;
  bool with_separator = text.size() >= 2 && (text[1] == '/' || text[1] == '\\');
  // "~user" is neither a lone tilde nor a tilde with a separator, so it stays as typed.
  if (!whole && !with_separator) return std::string(text);
  std::optional<std::string> home = context.env("USERPROFILE");
  if (!home) return std::string(text);
  if (whole) return *home;
  std::string joined = *home;
  std::string_view rest = text.substr(2);
  // A separator is added only between two non-empty parts and not after one that is already there:
  // "~/" gives the home folder itself, and a home of "C:\" does not get a second backslash.
  if (!rest.empty() && !joined.empty() && !platform::is_path_separator(joined.back())) {
    joined += platform::preferred_separator();
  }
  joined += rest;
  return joined;
}

std::string expand_home(std::string_view text) { return expand_home(text, process_parse_context()); }

namespace grammar {

std::string absolute_path(std::string_view path, const ParseContext& context) {
  // The drive lookup is passed as a function, so absolutize can ask for the one drive a path
  // names. The lambda holds the context by reference and is used within this call.
  return platform::absolutize(path, context.current_directory(),
                              [&context](std::string_view drive) { return context.drive_current_directory(drive); });
}

std::string path_text(std::string path) { return display_text(path); }

}  // namespace grammar

Result<Command> parse_args(const std::vector<std::string>& words, const ParseContext& context) {
  if (words.empty()) return Command(cmd::Help{});
  const std::string& first = words[0];
  auto rest = words.begin() + 1;
  auto end = words.end();
  // For this word and for help, the remaining words are not looked at.
  if (first == "mcp") return Command(cmd::Mcp{});
  if (first == "help") return Command(cmd::Help{});
  if (first == "presets") return grammar::presets(rest, end);
  if (first == "contract") return grammar::contract(rest, end);
  if (first == "watch" || first == "watched-folders") return grammar::watch(rest, end, context);
  if (first == "capabilities") return grammar::capabilities(rest, end);
  if (first == "inspect") return grammar::inspect(rest, end, context);
  if (first == "cache") return grammar::cache(rest, end);
  if (first == "history") return grammar::history(rest, end);
  if (first == "queue") return grammar::queue(rest, end);
  if (first == "logs") return grammar::logs(rest, end);
  if (first == "about") return grammar::about(rest, end);
  if (first == "compress") return grammar::compress(rest, end, context);
  // The first word was no command, so it belongs to the compress line and parsing starts from it:
  // "clip.mov --json" keeps clip.mov as an input.
  return grammar::compress(words.begin(), end, context);
}

Result<Command> parse_args(const std::vector<std::string>& words) { return parse_args(words, process_parse_context()); }

}  // namespace vellamora
