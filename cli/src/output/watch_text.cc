/*
 * Turns the JSON result of a watch command into console text and writes it to standard output.
 * emit_watch_result picks the form: indented JSON, a change sentence followed by the list, or the
 * list alone. The text functions build strings and the print functions write them, so the wording
 * can be tested without a console. Lookups go through small helpers that replace a missing or
 * wrongly typed value instead of failing.
 */
#include "output/watch_text.h"

#include "base/media_type.h"
#include "output/results.h"
#include "platform/console.h"

namespace vellamora {
namespace {

std::string text_or_mark(const Json& object, std::string_view key) {
  const std::string* text = json_string_at(object, key);
  return text ? *text : "?";
}

// Only a JSON boolean true counts; a null pointer, the text "yes" or a number is taken as false.
bool is_true(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

// An unknown code is returned unchanged, so a new kind of warning still reaches the user as its
// bare code.
std::string warning_sentence(const std::string& code) {
  if (code == "missingFolder") return "the folder is missing";
  if (code == "saveLocation") {
    return "its presets ask where to save, so it is not watched (choose presets that save automatically)";
  }
  if (code == "menuBarIconOff") return "the menu bar / tray icon is off, so it is not watched (Settings > General)";
  return code;
}

std::string folder_block(const Json& folder) {
  const bool watched = is_true(json_find(folder, "isWatched"));
  const char* marker = watched ? "*" : " ";
  // isWatched is tested first, so isEnabled matters only for a folder that is not watched: enabled
  // gives "not watching", anything else "off".
  const char* state = watched ? "watching" : is_true(json_find(folder, "isEnabled")) ? "not watching" : "off";
  std::string out = std::string(marker) + " " + text_or_mark(folder, "name") + "  [" + state + "]\n";
  out += "    " + text_or_mark(folder, "path") + "\n";
  out += "    id: " + text_or_mark(folder, "id") + "\n";

  const Json* presets = json_find(folder, "presets");
  // Three spaces, because each media type adds one in front of itself; the first then lines up
  // with the four-space indent of the path and id.
  std::string line = "   ";
  for (std::string_view media : kMediaTypes) {
    const Json* entry = presets ? json_find(*presets, media) : nullptr;
    // The separator goes before each type but the first, told apart by value, so the entries of
    // kMediaTypes must differ from one another.
    if (media != kMediaTypes.front()) line += " \u00b7";
    line += " " + std::string(media) + ": " + (entry ? text_or_mark(*entry, "name") : "?");
  }
  out += line + "\n";

  const Json* warnings = json_find(folder, "warnings");
  if (warnings && warnings->is_array()) {
    for (const Json& warning : *warnings) {
      if (warning.is_string()) out += "    ! " + warning_sentence(warning.get<std::string>()) + "\n";
    }
  }
  return out;
}

std::string change_sentence(const Json& result, std::string_view action) {
  std::optional<std::string> name;
  // The name stays unset when the folder is missing or its name is not a string, and the sentences
  // below then speak of "the folder".
  if (const Json* folder = json_find(result, "folder")) {
    if (const std::string* text = json_string_at(*folder, "name")) name = *text;
  }
  if (action == "add") {
    if (is_true(json_find(result, "added"))) {
      return name ? "Added " + *name + " to watched folders." : "Added the folder to watched folders.";
    }
    return name ? *name + " is already watched." : "The folder is already watched.";
  }
  if (action == "update") return name ? "Updated " + *name + "." : "Updated the watched folder.";
  if (action == "remove") {
    return is_true(json_find(result, "removed")) ? "Removed the folder from watched folders."
                                                 : "No watched folder matched; nothing was removed.";
  }
  // An unknown action gives an empty text, which watch_change_text takes as a sign to leave out
  // the sentence line.
  return "";
}

}  // namespace

std::string watched_folders_text(const Json& result) {
  const Json* folders = json_find(result, "watchedFolders");
  // A missing or wrongly typed list gets no hint on adding a folder; only a real, empty array
  // does.
  if (!folders || !folders->is_array()) return "No watched folders.\n";
  if (folders->empty()) return "No watched folders.\nAdd one with: vellamora watch add <folder>\n";
  std::string out;
  for (const Json& folder : *folders) out += folder_block(folder);
  out += "\nUpdate or remove with: vellamora watch update|remove <id or folder>\n";
  return out;
}

std::string watch_change_text(const Json& result, std::string_view action) {
  std::string sentence = change_sentence(result, action);
  // The sentence brings its own line end, and the newline added below makes the empty line, so
  // without a sentence the output starts with that empty line.
  std::string out = sentence.empty() ? "" : sentence + "\n";
  return out + "\n" + watched_folders_text(result);
}

void print_watched_folders(const Json& result) { platform::write_stdout(watched_folders_text(result)); }

void print_watch_change(const Json& result, std::string_view action) {
  platform::write_stdout(watch_change_text(result, action));
}

std::int32_t emit_watch_result(Json result, bool json, std::optional<std::string_view> action) {
  if (json) {
    write_json_result(result);
  } else if (action) {
    print_watch_change(result, *action);
  } else {
    print_watched_folders(result);
  }
  return 0;
}

}  // namespace vellamora
