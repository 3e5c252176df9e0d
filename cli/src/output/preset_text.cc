#include "output/preset_text.h"

#include <algorithm>

#include "base/media_type.h"
#include "base/text.h"
#include "base/utf8.h"
#include "output/results.h"
#include "platform/console.h"

namespace vellamora {
namespace {

// The widest name column the list pads to; longer names stand unpadded.
constexpr std::size_t kMaxNameWidth = 65535;

constexpr const char* kFootnote =
    "* The default preset of its media type, used without --video-preset=, --image-preset= or --audio-preset=.\n";

std::string_view heading_of(std::string_view media) {
  // Any type other than video and image gets the audio heading, so a new entry in kMediaTypes
  // needs a case here.
  if (media == "video") return "Video presets";
  if (media == "image") return "Image presets";
  return "Audio presets";
}

// Unicode scalar values, not bytes: an accented name lines up with a plain one.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  char32_t c;
  // The decoder returns how many bytes it consumed, which moves i, while the loop header counts
  // the character. The decoded value itself isn't used.
  for (std::size_t i = 0; i < text.size(); ++count) i += decode_utf8_lossy(text, i, c);
  return count;
}

std::string save_text(const PresetOutput& output) {
  if (output.saveLocation == "sameFolder") return "saves next to the original";
  if (output.saveLocation == "fixedFolder") {
    // A fixed folder that was never chosen is no error; the list then says that the preset asks.
    return output.saveFolder ? "saves to " + *output.saveFolder : std::string("asks where to save");
  }
  return "asks where to save (needs --output)";
}

// The member's text, or "?" for anything else.
std::string text_or_unknown(const Json* object, std::string_view key) {
  // A null object is accepted, so callers can pass on the result of a lookup that found nothing.
  const std::string* text = object ? json_string_at(*object, key) : nullptr;
  return text ? *text : std::string("?");
}

// Only a real boolean counts: the number 1 or the text "true" is false. The type is tested before
// the value is read.
bool is_true(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

// A non-negative whole number, else 1.
std::string revision_text(const Json* preset) {
  const Json* revision = preset ? json_find(*preset, "revision") : nullptr;
  // Unsigned is tested first because is_number_integer also holds for unsigned values, and one
  // above the signed 64-bit range would come out negative if read as signed.
  if (revision && revision->is_number_unsigned()) return std::to_string(revision->get<std::uint64_t>());
  if (revision && revision->is_number_integer() && revision->get<std::int64_t>() >= 0) {
    return std::to_string(revision->get<std::int64_t>());
  }
  return "1";
}

}  // namespace

std::vector<const Preset*> presets_of_list_group(const std::vector<Preset>& presets, std::string_view media) {
  // The pointers lead into the caller's vector, in its order, and hold only as long as that vector
  // lives unchanged.
  std::vector<const Preset*> group;
  for (const Preset& preset : presets) {
    if (preset.mediaType == media) group.push_back(&preset);
  }
  return group;
}

std::string preset_list_text(const Settings& settings, const std::optional<std::string>& media) {
  std::string out;
  for (std::string_view type : kMediaTypes) {
    // Without a media type every group is listed. One that matches no known type leaves just the
    // footnote.
    if (media && *media != type) continue;
    out += heading_of(type);
    out += '\n';
    std::vector<const Preset*> group = presets_of_list_group(settings.presets, type);
    std::size_t width = 0;
    // The widest name has to be known before the first line is written, so the group is walked
    // twice. With names of 3 and 8 characters, the shorter gets 5 spaces.
    for (const Preset* preset : group) width = std::max(width, scalar_count(preset->name));
    width = std::min(width, kMaxNameWidth);
    const Preset* chosen = default_preset_for(settings, type);
    for (const Preset* preset : group) {
      out += "  ";
      // There may be no default, in which case no line gets the star.
      out += chosen && preset->id == chosen->id ? '*' : ' ';
      out += ' ';
      out += preset->name;
      std::size_t length = scalar_count(preset->name);
      // A name can be longer than the capped width. The subtraction is unsigned, so without this
      // test it would wrap to a huge number of spaces.
      if (length < width) out.append(width - length, ' ');
      out += "  ";
      out += join_texts(preset->summary, " \xC2\xB7 ");
      out += "  (";
      out += save_text(preset->output);
      out += ")\n";
    }
    out += '\n';
  }
  out += kFootnote;
  return out;
}

void print_preset_list(const Settings& settings, const std::optional<std::string>& media) {
  platform::write_stdout(preset_list_text(settings, media));
}

std::vector<std::string> affected_folder_paths(const Json::array_t& items) {
  std::vector<std::string> paths;
  for (const Json& item : items) {
    // Entries without a text path are passed over.
    if (const std::string* path = json_string_at(item, "path")) paths.push_back(*path);
  }
  return paths;
}

PresetChangeText preset_change_text(const Json& result, std::string_view action) {
  PresetChangeText text;
  // Create and update describe the preset in this nested object, while delete and default have
  // their members at the top level of the result. An action not listed here adds no text of its
  // own.
  const Json* preset = json_find(result, "preset");
  if (action == "create") {
    const char* verb = is_true(json_find(result, "replaced")) ? "Replaced " : "Created ";
    text.out += verb + text_or_unknown(preset, "mediaType") + " preset \"" + text_or_unknown(preset, "name") + "\".\n";
  } else if (action == "update") {
    text.out += "Updated " + text_or_unknown(preset, "mediaType") + " preset \"" + text_or_unknown(preset, "name") +
                "\" (revision " + revision_text(preset) + ").\n";
  } else if (action == "delete") {
    std::string media = text_or_unknown(&result, "mediaType");
    text.out += "Deleted " + media + " preset \"" + text_or_unknown(&result, "deletedName") + "\".\n";
    if (is_true(json_find(result, "defaultResetToStandard"))) {
      text.out += "Default " + media + " preset reset to Standard.\n";
    }
    const Json* folders = json_find(result, "affectedWatchedFolders");
    if (folders && folders->is_array() && !folders->empty()) {
      text.out += "Watched folders now falling back to default: " +
                  join_texts(affected_folder_paths(folders->get_ref<const Json::array_t&>()), ", ") + "\n";
    }
  } else if (action == "default") {
    text.out += "Default " + text_or_unknown(&result, "mediaType") + " preset set to \"" +
                text_or_unknown(&result, "presetName") + "\".\n";
  }
  // Warnings are collected whatever the action, and kept apart so that they can go to standard
  // error.
  const Json* warnings = json_find(result, "warnings");
  if (warnings && warnings->is_array()) {
    for (const Json& warning : *warnings) {
      if (const std::string* message = json_string_at(warning, "message")) text.err += "Warning: " + *message + "\n";
    }
  }
  return text;
}

void print_preset_change(const Json& result, std::string_view action) {
  PresetChangeText text = preset_change_text(result, action);
  // An empty part causes no write at all. The change is written before its warnings.
  if (!text.out.empty()) platform::write_stdout(text.out);
  if (!text.err.empty()) platform::write_stderr(text.err);
}

// The action matters only for the text form. The return value is 0 in both forms.
std::int32_t emit_preset_result(Json result, bool json, std::string_view action) {
  if (json) {
    write_json_result(result);
  } else {
    print_preset_change(result, action);
  }
  return 0;
}

}  // namespace vellamora
