// The watch grammar (also spelled watched-folders).
#include "args/grammar.h"
#include "base/paths.h"
#include "platform/paths.h"

namespace vellamora::grammar {
namespace {

// update and remove take a folder or a watched folder's id: a word that is absolute after
// "~" expansion, or names an existing folder, is a folder; anything else is an id, as typed.
void set_target(const std::string& word, const ParseContext& context, WatchedFolderChange& change) {
  // Expansion comes first so that "~/in" is seen as absolute. A relative word such as "in" becomes
  // a path only if that folder exists; otherwise it goes into id unexpanded.
  std::string expanded = expand_home(word, context);
  if (platform::path_is_absolute(expanded) || context.is_existing_folder(expanded)) {
    change.path = path_text(absolute_path(expanded, context));
  } else {
    change.id = word;
  }
}

}  // namespace

Result<Command> watch(It begin, It end, const ParseContext& context) {
  if (begin == end) return usage_error("Give a watch command: list, add, update or remove. Run vellamora --help.");
  const std::string& sub = *begin;
  if (sub == "-h" || sub == "help" || sub == "--help") return Command(cmd::Help{});

  std::vector<std::string> positional;
  // Three states are needed: --enabled=0 is a real request to switch off and must not look like an
  // option that was not given.
  std::optional<bool> enabled;
  FolderPresetOptions presets;
  // Records that a preset option was seen, so that presets is copied into the change only then and
  // the field otherwise stays unset.
  bool any_preset = false;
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
    } else if (name == "--enabled") {
      auto flag = parse_zero_one("enabled", value);
      if (!flag) return std::move(flag).error();
      enabled = *flag;
    } else if (name == "--video-preset" || name == "--image-preset" || name == "--audio-preset") {
      auto text = require_value(value, name);
      if (!text) return std::move(text).error();
      // Picks the field that belongs to the option name. The three options can be combined, and
      // repeating one keeps its last value.
      std::optional<std::string>& slot = name == "--video-preset"   ? presets.video
                                         : name == "--image-preset" ? presets.image
                                                                    : presets.audio;
      slot = std::move(text).value();
      any_preset = true;
    } else {
      return usage_error("Unknown option for watch " + sub + ": " + std::string(name));
    }
  }

  if (sub == "list") {
    if (positional.empty() && !enabled && !any_preset) return Command(cmd::Watch{WatchList{json}});
    return usage_error("watch list takes only --json.");
  }
  // Comes before the count of positional words, so "watch foo" is told that foo is unknown and not
  // that a folder is missing. Below this point sub is add, update or remove.
  if (sub != "add" && sub != "update" && sub != "remove") {
    return usage_error("Unknown watch command: " + sub + ". Use list, add, update or remove.");
  }
  if (positional.empty()) return usage_error("Give the folder for watch " + sub + ". Run vellamora --help.");
  if (positional.size() > 1) return usage_error("watch " + sub + " takes one folder (or id).");

  const std::string& target = positional[0];
  WatchedFolderChange change;
  if (sub == "add") {
    // add takes the word as a folder in every case, without set_target, so a folder that does not
    // exist is still passed on as a path and not mistaken for an id.
    change.path = path_text(absolute_path(expand_home(target, context), context));
    change.enabled = enabled;
    if (any_preset) change.presets = std::move(presets);
    return Command(cmd::Watch{WatchAdd{std::move(change), json}});
  }
  if (sub == "update") {
    // Tests whether --enabled was given, not its value, so --enabled=0 alone is a valid update.
    if (!enabled && !any_preset) return usage_error("Give --enabled=0|1 or a preset to update a watched folder.");
    set_target(target, context, change);
    change.enabled = enabled;
    if (any_preset) change.presets = std::move(presets);
    return Command(cmd::Watch{WatchUpdate{std::move(change), json}});
  }
  // Only remove is left here. It refuses the settings options instead of dropping them,
  // --enabled=0 included.
  if (enabled || any_preset) return usage_error("watch remove takes a folder (or id) and only --json.");
  set_target(target, context, change);
  return Command(cmd::Watch{WatchRemove{std::move(change), json}});
}

}  // namespace vellamora::grammar
