#include "records.h"

#include <array>
#include <utility>

#include "base/json_reader.h"

namespace vellamora {
namespace {

// The keys that lead to the first failure, innermost first.
struct Trail {
  std::vector<std::string> keys;
};

// One value to read: a node of a parsed tree, or the reader's position in a text.
struct TreeView {
  const Json* value;
  Trail* trail;
};

struct TextView {
  JsonTextReader* reader;
  int depth;  // levels entered around this value
  Trail* trail;
};

// The kinds, for both kinds of view.

bool is_null(TreeView v) { return v.value->is_null(); }
bool is_null(TextView v) { return v.reader->peek() == 'n'; }
bool is_object(TreeView v) { return v.value->is_object(); }
bool is_object(TextView v) { return v.reader->peek() == '{'; }
bool is_array(TreeView v) { return v.value->is_array(); }
bool is_array(TextView v) { return v.reader->peek() == '['; }

bool take_null(TreeView) { return true; }
bool take_null(TextView v) { return v.reader->read_null(); }

bool skip(TreeView) { return true; }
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
  if (!json_is_unsigned_integer(*v.value)) return false;
  out = v.value->get<std::uint64_t>();
  return true;
}
bool read_u64(TextView v, std::uint64_t& out) { return v.reader->read_unsigned(out); }

bool read_any(TreeView v, Json& out) {
  out = *v.value;
  return true;
}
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
  JsonTextReader& r = *v.reader;
  if (v.depth + 1 > kJsonMaxDepth || !r.consume('{')) return false;
  if (r.consume('}')) return true;
  std::string key;
  for (;;) {
    if (!r.read_string(key) || !r.consume(':')) return false;
    if (!f(std::string_view(key), TextView{&r, v.depth + 1, v.trail})) return false;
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
  out.clear();
  if (!is_object(v)) return false;
  return for_members(v, [&](std::string_view key, V member) {
    T value{};
    if (!read_one(member, value)) return false;
    out.insert_or_assign(std::string(key), std::move(value));  // a later key replaces an earlier one
    return true;
  });
}

// A record of N fields from its object or array form. `field(i, view)` reads field i;
// `absent(i)` gives field i its default and says whether it has one.
template <std::size_t N, class V, class Field, class Absent>
bool read_record(V v, const std::array<std::string_view, N>& keys, Field&& field, Absent&& absent) {
  std::array<bool, N> seen{};
  auto read_field = [&](std::size_t i, V member) {
    if (field(i, member)) return true;
    v.trail->keys.emplace_back(keys[i]);
    return false;
  };
  bool ok;
  if (is_object(v)) {
    ok = for_members(v, [&](std::string_view key, V member) {
      for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] != key) continue;
        if (seen[i]) {
          // Only a text can name a key twice; a parsed value has kept the last one.
          v.trail->keys.emplace_back(std::string(keys[i]) + " (given twice)");
          return false;
        }
        seen[i] = true;
        return read_field(i, member);
      }
      return skip(member);
    });
  } else if (is_array(v)) {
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
    return false;
  }
  if (!ok) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && !absent(i)) {
      v.trail->keys.emplace_back(std::string(keys[i]) + " (missing)");
      return false;
    }
  }
  return true;
}

constexpr bool kRequired = false;
constexpr bool kHasDefault = true;

template <class V>
bool read_output_settings(V v, OutputSettings& out) {
  static constexpr std::array<std::string_view, 5> keys = {"skipLargerOutputs", "preserveFolderStructure",
                                                           "replaceOriginalFiles", "useHardwareAcceleration",
                                                           "reachTargetSizesWithoutAcceleration"};
  bool* fields[] = {&out.skipLargerOutputs, &out.preserveFolderStructure, &out.replaceOriginalFiles,
                    &out.useHardwareAcceleration, &out.reachTargetSizesWithoutAcceleration};
  return read_record(
      v, keys, [&](std::size_t i, V member) { return read_boolean(member, *fields[i]); },
      [](std::size_t) { return kRequired; });
}

template <class V>
bool read_preset_output(V v, PresetOutput& out) {
  static constexpr std::array<std::string_view, 4> keys = {"saveLocation", "saveFolder", "fileNameTemplate",
                                                           "filePrefix"};
  auto text = [](V member, std::string& s) { return read_text(member, s); };
  return read_record(
      v, keys,
      [&](std::size_t i, V member) {
        switch (i) {
          case 0: return read_text(member, out.saveLocation);
          case 1: return read_optional(member, out.saveFolder, text);
          case 2: return read_optional(member, out.fileNameTemplate, text);
          default: return read_text(member, out.filePrefix);
        }
      },
      [&](std::size_t i) {
        if (i == 0) return kRequired;
        if (i == 1) out.saveFolder.reset();
        if (i == 2) out.fileNameTemplate.reset();
        if (i == 3) out.filePrefix.clear();
        return kHasDefault;
      });
}

template <class V>
bool read_preset(V v, Preset& out) {
  static constexpr std::array<std::string_view, 9> keys = {"id",        "name",   "mediaType", "isDefault", "revision",
                                                           "updatedAt", "output", "summary",   "contract"};
  auto text = [](V member, std::string& s) { return read_text(member, s); };
  return read_record(
      v, keys,
      [&](std::size_t i, V member) {
        switch (i) {
          case 0: return read_text(member, out.id);
          case 1: return read_text(member, out.name);
          case 2: return read_text(member, out.mediaType);
          case 3: return read_boolean(member, out.isDefault);
          case 4: return read_optional(member, out.revision, [](V m, std::uint64_t& n) { return read_u64(m, n); });
          case 5: return read_optional(member, out.updatedAt, text);
          case 6: return read_preset_output(member, out.output);
          case 7: return read_list(member, out.summary, text);
          default: return read_optional(member, out.contract, [](V m, Json& j) { return read_any(m, j); });
        }
      },
      [&](std::size_t i) {
        switch (i) {
          case 4: out.revision.reset(); return kHasDefault;
          case 5: out.updatedAt.reset(); return kHasDefault;
          case 7: out.summary.clear(); return kHasDefault;
          case 8: out.contract.reset(); return kHasDefault;
          default: return kRequired;
        }
      });
}

template <class V>
bool read_watched_folder_preset_ids(V v, WatchedFolderPresetIds& out) {
  static constexpr std::array<std::string_view, 3> keys = {"video", "image", "audio"};
  std::string* fields[] = {&out.video, &out.image, &out.audio};
  return read_record(
      v, keys, [&](std::size_t i, V member) { return read_text(member, *fields[i]); },
      [&](std::size_t i) {
        fields[i]->clear();
        return kHasDefault;
      });
}

template <class V>
bool read_watched_folder(V v, WatchedFolder& out) {
  static constexpr std::array<std::string_view, 4> keys = {"id", "path", "isEnabled", "presetIds"};
  return read_record(
      v, keys,
      [&](std::size_t i, V member) {
        switch (i) {
          case 0: return read_text(member, out.id);
          case 1: return read_text(member, out.path);
          case 2: return read_boolean(member, out.isEnabled);
          default: return read_watched_folder_preset_ids(member, out.presetIds);
        }
      },
      [&](std::size_t i) {
        if (i != 3) return kRequired;
        out.presetIds = {};
        return kHasDefault;
      });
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
bool read_settings(V v, Settings& out) {
  static constexpr std::array<std::string_view, 9> keys = {
      "presets",         "defaultPresetIds", "output",          "extensions",          "outputExtensions",
      "showMenuBarIcon", "watchedFolders",   "contractSchemas", "contractCapabilities"};
  auto text = [](V m, std::string& s) { return read_text(m, s); };
  auto text_list = [&text](V m, std::vector<std::string>& list) { return read_list(m, list, text); };
  auto any = [](V m, Json& j) { return read_any(m, j); };
  return read_record(
      v, keys,
      [&](std::size_t i, V member) {
        switch (i) {
          case 0: return read_presets(member, out.presets);
          case 1: return read_map(member, out.defaultPresetIds, text);
          case 2: return read_output_settings(member, out.output);
          case 3: return read_map(member, out.extensions, text_list);
          case 4: return read_map(member, out.outputExtensions, text_list);
          case 5: return read_boolean(member, out.showMenuBarIcon);
          case 6:
            return read_optional(member, out.watchedFolders,
                                 [](V m, std::vector<WatchedFolder>& list) { return read_watched_folders(m, list); });
          case 7: return read_optional(member, out.contractSchemas, any);
          default: return read_optional(member, out.contractCapabilities, any);
        }
      },
      [&](std::size_t i) {
        switch (i) {
          case 0:
          case 2: return kRequired;
          case 1: out.defaultPresetIds.clear(); return kHasDefault;
          case 3: out.extensions.clear(); return kHasDefault;
          case 4: out.outputExtensions.clear(); return kHasDefault;
          case 5: out.showMenuBarIcon = true; return kHasDefault;
          case 6: out.watchedFolders.reset(); return kHasDefault;
          case 7: out.contractSchemas.reset(); return kHasDefault;
          default: out.contractCapabilities.reset(); return kHasDefault;
        }
      });
}

std::string describe(const Trail& trail) {
  if (trail.keys.empty()) return "wrong kind of value";
  std::string text = "bad field ";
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
  if (first != '{' && first != '[') return RecordError{"not a JSON object or array" + at_line_column(text, reader.offset())};
  Trail trail;
  Settings settings;
  if (!read_settings(TextView{&reader, 0, &trail}, settings)) {
    return RecordError{describe(trail) + at_line_column(text, reader.offset())};
  }
  if (!reader.at_end()) return RecordError{"trailing characters" + at_line_column(text, reader.offset())};
  return settings;
}

Json preset_output_to_value(const PresetOutput& output) {
  Json value = Json::object();
  value["saveLocation"] = output.saveLocation;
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

const Preset* default_preset_for(const Settings& settings, std::string_view media) {
  std::string key(media);
  if (auto entry = settings.defaultPresetIds.find(key); entry != settings.defaultPresetIds.end()) {
    for (const Preset& preset : settings.presets) {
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
  if (output.saveLocation == "sameFolder") return true;
  return output.saveLocation == "fixedFolder" && output.saveFolder && !output.saveFolder->empty();
}

}  // namespace vellamora
