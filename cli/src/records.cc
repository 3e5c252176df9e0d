/*
 * Reads settings, presets and watched folders from JSON, and writes presets back. Each record has
 * one table of fields, which read_record applies to a TreeView (a parsed tree) or a TextView (a
 * position in raw text), so both sources follow the same rules. Readers return false at the first
 * failure and add their keys to a shared Trail as the calls return; from_value and
 * settings_from_text build the message from it. On text, each value must be consumed exactly once
 * and in order. The last functions pick a media type's default preset and tell whether an output
 * saves without asking for a place.
 */
#include "records.h"

#include <array>
#include <utility>

#include "base/json_reader.h"

namespace vellamora {
namespace {

// The keys that lead to the first failure, innermost first.
struct Trail {
  // Each level adds its key as the calls return, so a bad saveFolder in the settings leaves
  // "saveFolder", "output", "presets". The position in a list is not recorded.
  std::vector<std::string> keys;
};

// One value to read: a node of a parsed tree, or the reader's position in a text.
struct TreeView {
  const Json* value;
  Trail* trail;
};

struct TextView {
  // Copies of a view share this reader, so reading through one moves them all forward.
  JsonTextReader* reader;
  int depth;  // levels entered around this value
  Trail* trail;
};

// The kinds, for both kinds of view.

bool is_null(TreeView v) { return v.value->is_null(); }
// Looks at the first character without consuming it; take_null must still read the word.
bool is_null(TextView v) { return v.reader->peek() == 'n'; }
bool is_object(TreeView v) { return v.value->is_object(); }
bool is_object(TextView v) { return v.reader->peek() == '{'; }
bool is_array(TreeView v) { return v.value->is_array(); }
bool is_array(TextView v) { return v.reader->peek() == '['; }

bool take_null(TreeView) { return true; }
bool take_null(TextView v) { return v.reader->read_null(); }

bool skip(TreeView) { return true; }
// The value must be consumed even when unwanted, or for_members would meet it where it expects a
// comma or the closing brace.
bool skip(TextView v) { return v.reader->skip_value(); }

bool read_text(TreeView v, std::string& out) {
  if (!v.value->is_string()) return false;
  out = v.value->get_ref<const std::string&>();
  return true;
}
bool read_text(TextView v, std::string& out) { return v.reader->read_string(out); }

bool read_boolean(TreeView v, bool& out) {
  if (!v.value->is_boolean()) return false;
  out = v.value->get<bool>();
  return true;
}
bool read_boolean(TextView v, bool& out) { return v.reader->read_bool(out); }

bool read_u64(TreeView v, std::uint64_t& out) {
  // Checked first because get would convert other numbers without complaint, for example 1.5 to 1.
  if (!json_is_unsigned_integer(*v.value)) return false;
  out = v.value->get<std::uint64_t>();
  return true;
}
bool read_u64(TextView v, std::uint64_t& out) { return v.reader->read_unsigned(out); }

bool read_any(TreeView v, Json& out) {
  out = *v.value;
  return true;
}
// Passing the depth lets the limit count the levels around the value as well as those inside it.
bool read_any(TextView v, Json& out) { return v.reader->read_value(out, v.depth); }

template <class F>
bool for_members(TreeView v, F&& f) {
  if (!v.value->is_object()) return false;
  for (const auto& [key, member] : v.value->get_ref<const Json::object_t&>()) {
    if (!f(std::string_view(key), TreeView{&member, v.trail})) return false;
  }
  return true;
}

template <class F>
bool for_members(TextView v, F&& f) {
  // `f` must consume exactly the member's value: the code after it looks for a comma or the
  // closing brace at the reader's position.
  JsonTextReader& r = *v.reader;
  // The outermost value has depth 0 and its members are at level 1. An object that would open
  // level kJsonMaxDepth + 1 is refused, which bounds the recursion.
  if (v.depth + 1 > kJsonMaxDepth || !r.consume('{')) return false;
  if (r.consume('}')) return true;
  // One buffer serves for the keys, so the view given to `f` holds only until the next key is
  // read.
  std::string key;
  for (;;) {
    if (!r.read_string(key) || !r.consume(':')) return false;
    if (!f(std::string_view(key), TextView{&r, v.depth + 1, v.trail})) return false;
    // After a comma the loop asks for another key, so a trailing comma is not accepted.
    if (r.consume(',')) continue;
    return r.consume('}');
  }
}

template <class F>
bool for_elements(TreeView v, F&& f) {
  if (!v.value->is_array()) return false;
  for (const Json& element : v.value->get_ref<const Json::array_t&>()) {
    if (!f(TreeView{&element, v.trail})) return false;
  }
  return true;
}

template <class F>
bool for_elements(TextView v, F&& f) {
  // The same walk as for objects, without the keys; again `f` must consume its element whole.
  JsonTextReader& r = *v.reader;
  if (v.depth + 1 > kJsonMaxDepth || !r.consume('[')) return false;
  if (r.consume(']')) return true;
  for (;;) {
    if (!f(TextView{&r, v.depth + 1, v.trail})) return false;
    if (r.consume(',')) continue;
    return r.consume(']');
  }
}

// Field kinds built from the ones above.

template <class V, class T, class ReadOne>
bool read_optional(V v, std::optional<T>& out, ReadOne&& read_one) {
  // A null clears `out`, and take_null moves a text reader past the word so that the next value
  // can be read.
  if (is_null(v)) {
    out.reset();
    return take_null(v);
  }
  T value{};
  if (!read_one(v, value)) return false;
  out = std::move(value);
  return true;
}

template <class V, class T, class ReadOne>
bool read_list(V v, std::vector<T>& out, ReadOne&& read_one) {
  // Cleared first, so the result holds only this list; after a failure it holds the elements read
  // before the bad one.
  out.clear();
  return for_elements(v, [&](V element) {
    T value{};
    if (!read_one(element, value)) return false;
    out.push_back(std::move(value));
    return true;
  });
}

template <class V, class T, class ReadOne>
bool read_map(V v, std::map<std::string, T>& out, ReadOne&& read_one) {
  // Unlike a record, a map has no array form and accepts a repeated key: the text
  // {"video":"a","video":"b"} gives "b" for video.
  out.clear();
  if (!is_object(v)) return false;
  return for_members(v, [&](std::string_view key, V member) {
    T value{};
    if (!read_one(member, value)) return false;
    out.insert_or_assign(std::string(key), std::move(value));  // a later key replaces an earlier one
    return true;
  });
}

// One field of a record R: its key, how to read it from a view V, and what it holds when
// its key is absent (a null `absent` makes the field required). The rows of a record's
// table come in the order of its array form, each key beside its own reader.
template <class V, class R>
struct Field {
  std::string_view key;
  // A plain function pointer, which a lambda without captures converts to, so the tables can be
  // constexpr.
  bool (*read)(V member, R& out);
  void (*absent)(R& out);
};

// A record from its object form (keys matched exactly, unknown keys skipped) or its array
// form (fields in table order).
template <class V, class R, std::size_t N>
bool read_record(V v, R& out, const std::array<Field<V, R>, N>& fields) {
  // Marks the fields met, both to refuse repeats and to find the missing ones at the end.
  std::array<bool, N> seen{};
  auto read_field = [&](std::size_t i, V member) {
    // A nested reader has already added its own keys when it fails, so this key goes after them
    // and the trail stays innermost first.
    if (fields[i].read(member, out)) return true;
    v.trail->keys.emplace_back(fields[i].key);
    return false;
  };
  bool ok;
  if (is_object(v)) {
    ok = for_members(v, [&](std::string_view key, V member) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key != key) continue;
        if (seen[i]) {
          // Only a text can name a key twice; a parsed value has kept the last one.
          v.trail->keys.emplace_back(std::string(fields[i].key) + " (given twice)");
          return false;
        }
        seen[i] = true;
        return read_field(i, member);
      }
      return skip(member);
    });
  } else if (is_array(v)) {
    // Elements are matched by position alone. For a preset's output, ["sameFolder", null] fills
    // saveLocation and saveFolder and leaves the last two fields to their absent values; a fifth
    // element is refused.
    std::size_t next = 0;
    ok = for_elements(v, [&](V element) {
      if (next >= N) {
        v.trail->keys.emplace_back("(too many elements)");
        return false;
      }
      seen[next] = true;
      return read_field(next++, element);
    });
  } else {
    // Adds no key here: the field that holds this value adds its own, and at the top an empty
    // trail becomes "wrong kind of value".
    return false;
  }
  // Returning here keeps the trail to the first failure; the search below could add a missing
  // field to it.
  if (!ok) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (seen[i]) continue;
    // Keys left out of an object and fields cut off the end of an array form are treated alike.
    if (!fields[i].absent) {
      v.trail->keys.emplace_back(std::string(fields[i].key) + " (missing)");
      return false;
    }
    fields[i].absent(out);
  }
  return true;
}

// Field readers for the tables.
template <class V>
bool text_field(V m, std::string& s) {
  // Written as text_field<V>, it names one reader for the table's view; the overloaded read_text
  // cannot be passed on by its bare name.
  return read_text(m, s);
}
template <class V>
bool any_field(V m, Json& j) {
  return read_any(m, j);
}
template <class V>
bool u64_field(V m, std::uint64_t& n) {
  return read_u64(m, n);
}

template <class V>
bool read_output_settings(V v, OutputSettings& out) {
  using F = Field<V, OutputSettings>;
  // Rows stand in the order of the array form, so a row put in the middle shifts the meaning of
  // the elements after it. None of these five has an absent value, so they are all required.
  static constexpr std::array<F, 5> fields = {{
      {"skipLargerOutputs", [](V m, OutputSettings& o) { return read_boolean(m, o.skipLargerOutputs); }, nullptr},
      {"preserveFolderStructure", [](V m, OutputSettings& o) { return read_boolean(m, o.preserveFolderStructure); },
       nullptr},
      {"replaceOriginalFiles", [](V m, OutputSettings& o) { return read_boolean(m, o.replaceOriginalFiles); },
       nullptr},
      {"useHardwareAcceleration", [](V m, OutputSettings& o) { return read_boolean(m, o.useHardwareAcceleration); },
       nullptr},
      {"reachTargetSizesWithoutAcceleration",
       [](V m, OutputSettings& o) { return read_boolean(m, o.reachTargetSizesWithoutAcceleration); }, nullptr},
  }};
  return read_record(v, out, fields);
}

template <class V>
bool read_preset_output(V v, PresetOutput& out) {
  using F = Field<V, PresetOutput>;
  // Only saveLocation is required. In a tree, null counts as absent for saveFolder and
  // fileNameTemplate but is refused for filePrefix, which is read as text; leaving that key out
  // gives an empty prefix.
  static constexpr std::array<F, 4> fields = {{
      {"saveLocation", [](V m, PresetOutput& o) { return read_text(m, o.saveLocation); }, nullptr},
      {"saveFolder", [](V m, PresetOutput& o) { return read_optional(m, o.saveFolder, text_field<V>); },
       [](PresetOutput& o) { o.saveFolder.reset(); }},
      {"fileNameTemplate", [](V m, PresetOutput& o) { return read_optional(m, o.fileNameTemplate, text_field<V>); },
       [](PresetOutput& o) { o.fileNameTemplate.reset(); }},
      {"filePrefix", [](V m, PresetOutput& o) { return read_text(m, o.filePrefix); },
       [](PresetOutput& o) { o.filePrefix.clear(); }},
  }};
  return read_record(v, out, fields);
}

template <class V>
bool read_preset(V v, Preset& out) {
  using F = Field<V, Preset>;
  // id, name, mediaType, isDefault and output are required. mediaType is taken as any text, with
  // no check of the word. A contract of null is read as no contract.
  static constexpr std::array<F, 9> fields = {{
      {"id", [](V m, Preset& p) { return read_text(m, p.id); }, nullptr},
      {"name", [](V m, Preset& p) { return read_text(m, p.name); }, nullptr},
      {"mediaType", [](V m, Preset& p) { return read_text(m, p.mediaType); }, nullptr},
      {"isDefault", [](V m, Preset& p) { return read_boolean(m, p.isDefault); }, nullptr},
      {"revision", [](V m, Preset& p) { return read_optional(m, p.revision, u64_field<V>); },
       [](Preset& p) { p.revision.reset(); }},
      {"updatedAt", [](V m, Preset& p) { return read_optional(m, p.updatedAt, text_field<V>); },
       [](Preset& p) { p.updatedAt.reset(); }},
      {"output", [](V m, Preset& p) { return read_preset_output(m, p.output); }, nullptr},
      {"summary", [](V m, Preset& p) { return read_list(m, p.summary, text_field<V>); },
       [](Preset& p) { p.summary.clear(); }},
      {"contract", [](V m, Preset& p) { return read_optional(m, p.contract, any_field<V>); },
       [](Preset& p) { p.contract.reset(); }},
  }};
  return read_record(v, out, fields);
}

template <class V>
bool read_watched_folder_preset_ids(V v, WatchedFolderPresetIds& out) {
  using F = Field<V, WatchedFolderPresetIds>;
  // A media type left out gets an empty id rather than an error.
  static constexpr std::array<F, 3> fields = {{
      {"video", [](V m, WatchedFolderPresetIds& ids) { return read_text(m, ids.video); },
       [](WatchedFolderPresetIds& ids) { ids.video.clear(); }},
      {"image", [](V m, WatchedFolderPresetIds& ids) { return read_text(m, ids.image); },
       [](WatchedFolderPresetIds& ids) { ids.image.clear(); }},
      {"audio", [](V m, WatchedFolderPresetIds& ids) { return read_text(m, ids.audio); },
       [](WatchedFolderPresetIds& ids) { ids.audio.clear(); }},
  }};
  return read_record(v, out, fields);
}

template <class V>
bool read_watched_folder(V v, WatchedFolder& out) {
  using F = Field<V, WatchedFolder>;
  // presetIds may be left out, which gives three empty ids; the other fields are required.
  static constexpr std::array<F, 4> fields = {{
      {"id", [](V m, WatchedFolder& f) { return read_text(m, f.id); }, nullptr},
      {"path", [](V m, WatchedFolder& f) { return read_text(m, f.path); }, nullptr},
      {"isEnabled", [](V m, WatchedFolder& f) { return read_boolean(m, f.isEnabled); }, nullptr},
      {"presetIds", [](V m, WatchedFolder& f) { return read_watched_folder_preset_ids(m, f.presetIds); },
       [](WatchedFolder& f) { f.presetIds = {}; }},
  }};
  return read_record(v, out, fields);
}

template <class V>
bool read_presets(V v, std::vector<Preset>& out) {
  return read_list(v, out, [](V m, Preset& p) { return read_preset(m, p); });
}

template <class V>
bool read_watched_folders(V v, std::vector<WatchedFolder>& out) {
  return read_list(v, out, [](V m, WatchedFolder& f) { return read_watched_folder(m, f); });
}

template <class V>
bool text_list_field(V m, std::vector<std::string>& list) {
  return read_list(m, list, text_field<V>);
}

template <class V>
bool read_settings(V v, Settings& out) {
  using F = Field<V, Settings>;
  // Only presets and output are required. A missing showMenuBarIcon reads as true, the others as
  // empty or unset.
  static constexpr std::array<F, 9> fields = {{
      {"presets", [](V m, Settings& s) { return read_presets(m, s.presets); }, nullptr},
      {"defaultPresetIds", [](V m, Settings& s) { return read_map(m, s.defaultPresetIds, text_field<V>); },
       [](Settings& s) { s.defaultPresetIds.clear(); }},
      {"output", [](V m, Settings& s) { return read_output_settings(m, s.output); }, nullptr},
      {"extensions", [](V m, Settings& s) { return read_map(m, s.extensions, text_list_field<V>); },
       [](Settings& s) { s.extensions.clear(); }},
      {"outputExtensions", [](V m, Settings& s) { return read_map(m, s.outputExtensions, text_list_field<V>); },
       [](Settings& s) { s.outputExtensions.clear(); }},
      {"showMenuBarIcon", [](V m, Settings& s) { return read_boolean(m, s.showMenuBarIcon); },
       [](Settings& s) { s.showMenuBarIcon = true; }},
      {"watchedFolders",
       [](V m, Settings& s) {
         // A missing key or null leaves watchedFolders unset, while [] sets it to an empty list,
         // so the two can be told apart.
         return read_optional(m, s.watchedFolders,
                              [](V list, std::vector<WatchedFolder>& out) { return read_watched_folders(list, out); });
       },
       [](Settings& s) { s.watchedFolders.reset(); }},
      {"contractSchemas", [](V m, Settings& s) { return read_optional(m, s.contractSchemas, any_field<V>); },
       [](Settings& s) { s.contractSchemas.reset(); }},
      {"contractCapabilities",
       [](V m, Settings& s) { return read_optional(m, s.contractCapabilities, any_field<V>); },
       [](Settings& s) { s.contractCapabilities.reset(); }},
  }};
  return read_record(v, out, fields);
}

std::string describe(const Trail& trail) {
  // No key was added, so the fault lies in the top value itself: its kind or, in a text, syntax
  // outside its known fields.
  if (trail.keys.empty()) return "wrong kind of value";
  std::string text = "bad field ";
  // Goes from the outermost key inwards: "saveLocation (missing)", "output", "presets" gives "bad
  // field presets.output.saveLocation (missing)".
  for (auto it = trail.keys.rbegin(); it != trail.keys.rend(); ++it) {
    if (it != trail.keys.rbegin()) text += '.';
    text += *it;
  }
  return text;
}

template <class T, class Read>
RecordResult<T> from_value(const Json& value, Read&& read) {
  Trail trail;
  T record{};
  // A half-filled record is dropped here; the caller gets either a whole record or the message.
  if (!read(TreeView{&value, &trail}, record)) return RecordError{describe(trail)};
  return record;
}

// Line and column (from 1, columns in bytes) of a byte offset.
}  // namespace

RecordResult<Settings> settings_from_value(const Json& value) {
  return from_value<Settings>(value, [](TreeView v, Settings& s) { return read_settings(v, s); });
}

RecordResult<std::vector<WatchedFolder>> watched_folders_from_value(const Json& value) {
  return from_value<std::vector<WatchedFolder>>(
      value, [](TreeView v, std::vector<WatchedFolder>& list) { return read_watched_folders(v, list); });
}

RecordResult<std::vector<Preset>> presets_from_value(const Json& value) {
  // The list is the top value here, so its name is not in the message: a wrong id gives "bad field
  // id".
  return from_value<std::vector<Preset>>(value,
                                         [](TreeView v, std::vector<Preset>& list) { return read_presets(v, list); });
}

RecordResult<Preset> preset_from_value(const Json& value) {
  return from_value<Preset>(value, [](TreeView v, Preset& p) { return read_preset(v, p); });
}

RecordResult<PresetOutput> preset_output_from_value(const Json& value) {
  return from_value<PresetOutput>(value, [](TreeView v, PresetOutput& p) { return read_preset_output(v, p); });
}

RecordResult<WatchedFolder> watched_folder_from_value(const Json& value) {
  return from_value<WatchedFolder>(value, [](TreeView v, WatchedFolder& f) { return read_watched_folder(v, f); });
}

RecordResult<WatchedFolderPresetIds> watched_folder_preset_ids_from_value(const Json& value) {
  return from_value<WatchedFolderPresetIds>(
      value, [](TreeView v, WatchedFolderPresetIds& ids) { return read_watched_folder_preset_ids(v, ids); });
}

RecordResult<OutputSettings> output_settings_from_value(const Json& value) {
  return from_value<OutputSettings>(value, [](TreeView v, OutputSettings& o) { return read_output_settings(v, o); });
}

RecordResult<Settings> settings_from_text(std::string_view text) {
  JsonTextReader reader(text);
  char first = reader.peek();
  // Both brackets pass, since settings may come in array form too. Asking up front gives other
  // texts a message of their own.
  if (first != '{' && first != '[') return RecordError{"not a JSON object or array" + at_line_column(text, reader.offset())};
  Trail trail;
  Settings settings;
  if (!read_settings(TextView{&reader, 0, &trail}, settings)) {
    // The position is where reading stopped. For a missing field that is past the record's closing
    // bracket, as the search runs once the record is read.
    return RecordError{describe(trail) + at_line_column(text, reader.offset())};
  }
  // The record reader stops after its closing bracket, so text that follows it is caught only
  // here.
  if (!reader.at_end()) return RecordError{"trailing characters" + at_line_column(text, reader.offset())};
  return settings;
}

Json preset_output_to_value(const PresetOutput& output) {
  Json value = Json::object();
  value["saveLocation"] = output.saveLocation;
  // Written as null when unset, so the key is present in either case; read_preset_output reads the
  // null back as unset.
  value["saveFolder"] = output.saveFolder ? Json(*output.saveFolder) : Json(nullptr);
  value["fileNameTemplate"] = output.fileNameTemplate ? Json(*output.fileNameTemplate) : Json(nullptr);
  value["filePrefix"] = output.filePrefix;
  return value;
}

Json preset_to_value(const Preset& preset) {
  Json value = Json::object();
  value["id"] = preset.id;
  value["name"] = preset.name;
  value["mediaType"] = preset.mediaType;
  value["isDefault"] = preset.isDefault;
  value["revision"] = preset.revision ? Json(*preset.revision) : Json(nullptr);
  value["updatedAt"] = preset.updatedAt ? Json(*preset.updatedAt) : Json(nullptr);
  value["output"] = preset_output_to_value(preset.output);
  // Set to an array first, because the loop alone would leave the key out for an empty summary.
  value["summary"] = Json::array();
  for (const std::string& line : preset.summary) value["summary"].push_back(line);
  value["contract"] = preset.contract ? *preset.contract : Json(nullptr);
  return value;
}

void write_output_settings_fields(const OutputSettings& settings, Json& object) {
  object["skipLargerOutputs"] = settings.skipLargerOutputs;
  object["preserveFolderStructure"] = settings.preserveFolderStructure;
  object["replaceOriginalFiles"] = settings.replaceOriginalFiles;
  object["hardwareAcceleration"] = settings.useHardwareAcceleration;
  object["reachTargetSizesWithoutAcceleration"] = settings.reachTargetSizesWithoutAcceleration;
}

// Up to three rounds over the presets: the id chosen for the media type, then the first flagged
// preset, then the first of that type. The result points into `settings`, or is null when no
// preset has the type.
const Preset* default_preset_for(const Settings& settings, std::string_view media) {
  std::string key(media);
  if (auto entry = settings.defaultPresetIds.find(key); entry != settings.defaultPresetIds.end()) {
    for (const Preset& preset : settings.presets) {
      // The media type is compared too, so an id that belongs to another type, or to no preset,
      // does not count and the search goes on to the flags. With video set to "b", preset b wins
      // over a flagged a.
      if (preset.mediaType == media && preset.id == entry->second) return &preset;
    }
  }
  for (const Preset& preset : settings.presets) {
    if (preset.mediaType == media && preset.isDefault) return &preset;
  }
  for (const Preset& preset : settings.presets) {
    if (preset.mediaType == media) return &preset;
  }
  return nullptr;
}

bool saves_automatically(const PresetOutput& output) {
  // The same folder needs no path, while a fixed folder counts only with one that is not empty.
  // Any other location gives false.
  if (output.saveLocation == "sameFolder") return true;
  return output.saveLocation == "fixedFolder" && output.saveFolder && !output.saveFolder->empty();
}

}  // namespace vellamora
