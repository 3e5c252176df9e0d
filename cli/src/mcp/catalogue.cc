/*
 * Builds the JSON array that describes the server's MCP tools: names, texts, behaviour hints and
 * the JSON Schema of the arguments. Small helpers make the property schemas, without_required or
 * with_required wraps a tool's properties in an object schema, and make_tool joins that schema
 * with the texts and hints. build_tool_definitions does this tool by tool and returns the array in
 * the order of its blocks. The schemas only tell a client what to send: no arguments are checked
 * here, so a rule that stands in a description alone has to be enforced by the tool itself.
 */
#include "mcp/catalogue.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace vellamora {
namespace {

// What an agent host reads to decide whether a call may run without asking: each tool's own
// facts, since an absent hint counts as the worst case (a destructive, repeatable-with-effect
// write to the open world).
struct Hints {
  // The constants below fill these flags by position, so swapping two fields changes what every
  // tool declares without a compile error.
  bool read_only;
  // In MCP this flag and the next carry meaning only for a tool that is not read-only; kReads
  // still sets both to their mildest values.
  bool destructive;
  bool idempotent;
};

// Only reads the app or the files.
constexpr Hints kReads{true, false, true};
// Writes, and a repeat may do more (or fail where the first call did not).
constexpr Hints kOverwrites{false, true, false};
// Replaces, removes, clears or stops: a repeat finds nothing more to do.
constexpr Hints kReplacesOrRemoves{false, true, true};
// Only adds: a repeat finds the thing already there.
constexpr Hints kAdds{false, false, true};

// The start of each property schema and of the object schema around them: typed("array") gives
// {"type":"array"}, and the caller adds further keywords.
Json typed(std::string_view type) {
  Json schema = Json::object();
  schema["type"] = std::string(type);
  return schema;
}

// Takes the schema by value and hands it back, so calls can be nested: described(typed("boolean"),
// "Dry") gives {"type":"boolean","description":"Dry"}.
Json described(Json schema, std::string_view description) {
  schema["description"] = std::string(description);
  return schema;
}

// For an argument that the tool's own description already explains, such as jobId of
// cancel_compression; no description key is written.
Json string_property() { return typed("string"); }

Json string_property(std::string_view description) { return described(typed("string"), description); }

// Names no properties of the object, so any JSON object fits this schema. A contract's shape
// depends on its media type, and callers are pointed to get_contract_schema for it.
Json object_property(std::string_view description) { return described(typed("object"), description); }

// An argument fits only if it equals one of the words exactly, case included. The words {"pause",
// "resume"} become "enum":["pause","resume"] beside the string type.
Json enum_property(std::initializer_list<std::string_view> words, std::string_view description) {
  Json schema = typed("string");
  // This reference points into schema, so the list must be filled before schema is moved from in
  // the return.
  Json& list = schema["enum"] = Json::array();
  for (std::string_view word : words) list.push_back(std::string(word));
  return described(std::move(schema), description);
}

// The words come from kMediaTypes, so that list decides what every mediaType argument accepts.
// Arguments made for one type, such as videoPreset and imagePreset, are written out by hand and do
// not follow it.
Json media_type_property() {
  Json schema = typed("string");
  Json& list = schema["enum"] = Json::array();
  for (std::string_view word : kMediaTypes) list.push_back(std::string(word));
  return schema;
}

Json media_type_property(std::string_view description) {
  return described(media_type_property(), description);
}

// The bound is unsigned so it is written as a whole number, never as 0.0.
Json integer_property(std::optional<std::uint64_t> minimum, std::string_view description) {
  Json schema = typed("integer");
  // Tests the optional and not its number, so a minimum of 0 is still written. With no minimum the
  // keyword is left out and negative numbers fit the schema too.
  if (minimum) schema["minimum"] = *minimum;
  return described(std::move(schema), description);
}

// An empty list breaks this schema: {"inputs":[]} does not fit, {"inputs":["/a.mov"]} does. That
// paths must be absolute is said in the description alone, since the items are plain strings.
Json string_list_property(std::string_view description) {
  Json schema = typed("array");
  schema["items"] = typed("string");
  schema["minItems"] = std::uint64_t{1};
  return described(std::move(schema), description);
}

// Never with anyOf, oneOf or allOf at the top: model APIs refuse a tool whose schema has one, so
// a rule that combines arguments, such as "the id or the path", is the tool's own check.
Json without_required(Json properties) {
  // An empty properties object describes a tool without arguments. additionalProperties is not
  // set, so by the default of JSON Schema an unknown argument name still fits.
  Json schema = typed("object");
  schema["properties"] = std::move(properties);
  return schema;
}

// Each required name has to match a key of properties letter for letter. The two are not compared
// here, and JSON Schema accepts a required name that has no property, so a misspelt one would ask
// callers for an argument the tool does not list.
Json with_required(Json properties, std::initializer_list<std::string_view> required) {
  Json schema = without_required(std::move(properties));
  Json& list = schema["required"] = Json::array();
  for (std::string_view name : required) list.push_back(std::string(name));
  return schema;
}

// The name is what a client sends back in tools/call, so changing it breaks callers, while the
// title is for display.
Json make_tool(std::string_view name, std::string_view title, std::string_view description, Hints hints,
               Json input_schema) {
  Json tool = Json::object();
  tool["name"] = std::string(name);
  tool["title"] = std::string(title);
  tool["description"] = std::string(description);
  Json annotations = Json::object();
  // The oldest revision we negotiate knows a tool's display name only from here.
  annotations["title"] = std::string(title);
  // False hints are written out as well, because MCP reads a missing destructiveHint as true.
  annotations["readOnlyHint"] = hints.read_only;
  annotations["destructiveHint"] = hints.destructive;
  annotations["idempotentHint"] = hints.idempotent;
  // Every tool talks only to the local app and the local files.
  annotations["openWorldHint"] = false;
  tool["annotations"] = std::move(annotations);
  tool["inputSchema"] = std::move(input_schema);
  return tool;
}

}  // namespace

// Stands outside the unnamed namespace, unlike the other schema helpers, so code in other source
// files can link to it.
Json boolean_property_schema(std::string_view description) {
  return described(typed("boolean"), description);
}

// Builds a new array from fixed texts on each call, without asking the app. Each tool has a block
// of its own, so the name properties can be used again after the previous object was moved into
// its schema.
Json build_tool_definitions() {
  Json tools = Json::array();
  // Compressing.
  {
    Json properties = Json::object();
    properties["inputs"] = string_list_property("Absolute paths of files and folders");
    // The schema accepts this beside several inputs or beside videoPreset; that it is meant for
    // one file, and replaces the presets by type, is told to the caller in words.
    properties["preset"] = string_property(
        "For a single input file: its preset, by name or id, whatever its media type (instead of videoPreset, "
        "imagePreset or audioPreset)");
    properties["videoPreset"] = string_property(
        "Preset for videos, by name or id (see list_presets); the default video preset otherwise");
    properties["imagePreset"] = string_property("Preset for images; the default image preset otherwise");
    properties["audioPreset"] = string_property("Preset for audio files; the default audio preset otherwise");
    // A contract stands in for the preset of the same media type. The schema lets both through, as
    // the ban on oneOf at the top leaves no place to exclude one.
    properties["videoContract"] = object_property(
        "One-shot Vellamora JSON contract for videos (single file or batch, instead of videoPreset). Call "
        "get_contract_schema with mediaType=\"video\" for the full schema. Supports one-shot-only fields "
        "(metadata.set, video.thumbnail, subtitles).");
    properties["imageContract"] = object_property(
        "One-shot Vellamora JSON contract for images (instead of imagePreset). Call get_contract_schema with "
        "mediaType=\"image\" for the full schema.");
    properties["audioContract"] = object_property(
        "One-shot Vellamora JSON contract for audio files (instead of audioPreset). Call get_contract_schema "
        "with mediaType=\"audio\" for the full schema. Supports metadata.set.");
    // One text serves for a folder or a file. For a file the extension also picks the format, so
    // small.png given for a JPEG asks for a conversion.
    properties["output"] = string_property(
        "Absolute path of a folder to save to, instead of the presets' save locations (required when a preset "
        "asks where to save). For a single file it can be the file to save, whose extension is the format it "
        "is converted to, e.g. /Users/me/Desktop/small.png for a JPEG.");
    // Left out is not the same as false for this and the other switches that mirror a user
    // setting: JobOptions keeps them as optional values, so false overrides the setting and
    // absence follows it.
    properties["skipLargerOutputs"] = boolean_property_schema(
        "Do not save outputs larger than their originals");
    properties["preserveFolderStructure"] = boolean_property_schema(
        "Keep the folders of folder inputs when saving to a folder");
    properties["replaceOriginalFiles"] = boolean_property_schema(
        "Move an original to the Trash when its output is saved under the same name in the same folder");
    // An empty text is a choice of its own here: it keeps the original names, whereas leaving the
    // argument out follows the user's settings. The same goes for filenamePrefix.
    properties["filenameTemplate"] = string_property(
        "Naming template for saved files (without extension), supporting {name}, {date}, {time}, {preset}; an "
        "empty text keeps the original names");
    properties["filenamePrefix"] = string_property(
        "Text added to the start of saved file names (an empty text keeps the original names)");
    properties["hardwareAcceleration"] = boolean_property_schema(
        "Compress videos on the graphics card when possible");
    properties["reachTargetSizesWithoutAcceleration"] = boolean_property_schema(
        "Compress again without hardware acceleration when a video misses its target size");
    // The bound is 0 and not 1 because 0 is a valid request, for all threads.
    properties["cpuThreads"] = integer_property(0,
        "Maximum CPU threads for CPU encoding on this job (0 = all available threads)");
    // Unlike the switches above, this has no user setting behind it; in JobOptions it is a plain
    // bool that starts as false.
    properties["dryRun"] = boolean_property_schema(
        "Only list the files, their presets and where they would be saved");
    // Hints belong to the tool and not to one call, so compress counts as destructive even for a
    // dry run, because a call may move originals to the Trash. It is not idempotent either, since
    // each repeat compresses again. Only inputs is required; the rest has defaults.
    tools.push_back(make_tool("compress", "Compress media",
                              "Compresses videos, images and audio files (and the media in folders, read as "
                              "when dropped on the app) with Vellamora's presets, and saves them as the "
                              "presets do: next to the originals, or in the presets' folders, unless output "
                              "is given. Waits until done and returns each file's result (saved path, sizes, "
                              "or why it was not saved). Settings left out follow the user's Vellamora "
                              "settings, including replacing original files when that setting is on.",
                              kOverwrites, with_required(std::move(properties), {"inputs"})));
  }
  // Reading presets and contracts.
  {
    Json properties = Json::object();
    // A filter: without it the presets of all media types are listed.
    properties["mediaType"] = media_type_property("Only the presets of this media type");
    tools.push_back(make_tool("list_presets", "List presets",
                              "Lists Vellamora's presets: their names, media type, whether each is the "
                              "default of its media type, where they save, and what they change.",
                              kReads, without_required(std::move(properties))));
  }
  {
    Json properties = Json::object();
    // Required here, unlike in list_presets, because the schema returned is that of one media
    // type.
    properties["mediaType"] = media_type_property();
    tools.push_back(make_tool("get_contract_schema", "Get Vellamora JSON contract schema",
                              "Returns the JSON Schema (Draft 2020-12) and capabilities for a Vellamora JSON "
                              "contract (video, image, or audio), including allowed formats, codecs, value "
                              "ranges, and x-vellamora-scope=\"oneShot\" annotations.",
                              kReads, with_required(std::move(properties), {"mediaType"})));
  }
  {
    Json properties = Json::object();
    properties["contract"] = object_property("Vellamora JSON contract (partial or full)");
    // The two modes match the two uses of a contract: compress takes the one-shot fields, while
    // create_preset rejects them. A contract meant for create_preset should be checked with
    // preset, as the default oneShot lets metadata.set pass.
    properties["mode"] = enum_property({"oneShot", "preset"},
        "Validation mode: oneShot (default) allows metadata.set, video.thumbnail, and subtitles; preset "
        "rejects them.");
    properties["requireName"] = boolean_property_schema("Require a non-empty preset name (not Standard)");
    // Counts as a read although it takes a whole contract: the normalized form is returned and
    // nothing is saved.
    tools.push_back(make_tool("validate_contract", "Validate a Vellamora JSON contract",
                              "Validates and normalizes a Vellamora JSON contract without saving or "
                              "compressing. Returns the normalized contract and any warnings, or field-level "
                              "errors.",
                              kReads, with_required(std::move(properties), {"contract"})));
  }
  {
    Json properties = Json::object();
    properties["idOrName"] = string_property("Preset id or name (case-insensitive), or \"Standard\"");
    // Optional in the schema, yet needed in some calls: Standard exists for each media type, so
    // that name alone does not tell which preset is meant. An id needs no such help.
    properties["mediaType"] = media_type_property(
        "Disambiguates when multiple media types share the same preset name or for Standard");
    tools.push_back(make_tool("get_preset", "Get preset contract",
                              "Returns a preset's full normalized Vellamora JSON contract (by id or name, "
                              "including \"Standard\" when mediaType is given).",
                              kReads, with_required(std::move(properties), {"idOrName"})));
  }
  // Editing presets.
  {
    Json properties = Json::object();
    properties["contract"] = object_property(
        "Vellamora JSON contract with version=1, mediaType (video|image|audio), name, settings, and optional "
        "output. Call get_contract_schema for the full schema.");
    // The choice explains the hints of this tool. With replace an existing preset is overwritten,
    // hence destructive; with the default error a second identical call fails on the name the
    // first one created, hence not idempotent.
    properties["onConflict"] = enum_property({"error", "rename", "replace"},
        "What to do if a preset of that mediaType with the same name exists (default: error)");
    tools.push_back(make_tool("create_preset", "Create a preset from a JSON contract",
                              "Creates a new Vellamora preset from a Vellamora JSON contract (partial "
                              "contracts are filled with Standard defaults). One-shot-only fields "
                              "(metadata.set, video.thumbnail, subtitles) are rejected.",
                              kOverwrites, with_required(std::move(properties), {"contract"})));
  }
  {
    Json properties = Json::object();
    properties["idOrName"] = string_property("Existing preset id or name");
    // In a JSON Merge Patch a member set to null is removed, an array replaces the old one whole,
    // and members left out stay. A patch of {"name":"Small"} therefore changes the name and keeps
    // the settings.
    properties["patch"] = object_property("Partial JSON Merge Patch or full contract (when replace=true)");
    properties["mediaType"] = media_type_property("Disambiguates by media type");
    // Changes how patch is read: members left out of it are no longer kept from the old contract.
    properties["replace"] = boolean_property_schema(
        "Replace the entire preset contract instead of merge-patching");
    // Guards against overwriting someone else's edit: the caller sends the revision it read, and a
    // preset that has moved on since no longer matches. No minimum is given, so the schema allows
    // any integer.
    properties["ifRevision"] = integer_property(std::nullopt,
        "Optional optimistic concurrency check against preset.revision");
    // Not marked idempotent, unlike update_watched_folder: a repeat that carries ifRevision may
    // fail where the first call went through.
    tools.push_back(make_tool("update_preset", "Update a preset with a JSON contract",
                              "Updates an existing user preset (Standard is read-only) using JSON Merge Patch "
                              "(default) or full replacement (replace=true). Preserves the preset id so "
                              "watched folders continue working.",
                              kOverwrites, with_required(std::move(properties), {"idOrName", "patch"})));
  }
  {
    Json properties = Json::object();
    properties["idOrName"] = string_property("Preset id or name");
    properties["mediaType"] = media_type_property();
    // Marked idempotent because a repeat has nothing left to delete, even if it then reports an
    // error. The hint speaks of the effect, not of the reply.
    tools.push_back(make_tool("delete_preset", "Delete a preset",
                              "Deletes a user preset (Standard cannot be deleted). Resets the default to "
                              "Standard if it was starred, and reports any watched folders that fall back to "
                              "the default.",
                              kReplacesOrRemoves, with_required(std::move(properties), {"idOrName"})));
  }
  {
    Json properties = Json::object();
    properties["idOrName"] = string_property("Preset id or name, or \"standard\"");
    // Required, because there is one default for each media type and "standard" names a preset in
    // all of them.
    properties["mediaType"] = media_type_property();
    // Choosing the same preset twice leaves the same default, so the replacing, repeatable hints
    // fit.
    tools.push_back(make_tool("set_default_preset", "Set the default preset",
                              "Sets which preset is used by default for newly added media (and watched "
                              "folders/CLI using default) for a media type.",
                              kReplacesOrRemoves, with_required(std::move(properties), {"idOrName", "mediaType"})));
  }
  // Watched folders.
  {
    // Passes an empty properties object, the form used for the tools that take no arguments.
    tools.push_back(make_tool("list_watched_folders", "List watched folders",
                              "Lists the folders whose new media Vellamora compresses automatically (Settings "
                              "> Watch Folder), with the presets used for videos, images and audio. Shows "
                              "whether each folder is enabled and actually watched. Folders are watched while "
                              "Vellamora runs.",
                              kReads, without_required(Json::object())));
  }
  {
    Json properties = Json::object();
    properties["path"] = string_property("Absolute path of an existing folder");
    properties["enabled"] = boolean_property_schema("Watch it right away (on by default)");
    // The word default is a value, not an absence: it makes the folder follow the default preset
    // of that media type, so a later set_default_preset reaches the folder too.
    properties["videoPreset"] = string_property("Preset for videos in it, by name or id, or default");
    properties["imagePreset"] = string_property("Preset for images in it, by name or id, or default");
    properties["audioPreset"] = string_property("Preset for audio files in it, by name or id, or default");
    // The one tool with kAdds: it changes no existing entry, and a repeat with the same path gets
    // the entry back with added false.
    tools.push_back(make_tool("add_watched_folder", "Add a watched folder",
                              "Adds an existing absolute folder to watch: new media that lands in it (and its "
                              "subfolders) is compressed with the folder's presets while Vellamora runs. "
                              "Files already in the folder are not compressed. Adding a folder that is "
                              "already watched returns it with added false. Presets are names or ids (see "
                              "list_presets), or default to follow the default preset. A folder whose presets "
                              "ask where to save is not watched until its presets or the app's save location "
                              "can save automatically.",
                              kAdds, with_required(std::move(properties), {"path"})));
  }
  {
    Json properties = Json::object();
    // Neither id nor path is listed as required, because the rule is "one of the two" and the
    // schema cannot say so. The tool has to refuse a call that has neither.
    properties["id"] = string_property("The watched folder's id (preferred)");
    properties["path"] = string_property("The watched folder's exact path, instead of its id");
    properties["enabled"] = boolean_property_schema("Watch the folder (true) or stop watching it (false)");
    // Here leaving the argument out keeps the folder's present preset. Going back to the default
    // preset takes the word default, so the two must not be treated alike.
    properties["videoPreset"] = string_property("Preset for videos in it, by name or id, or default");
    properties["imagePreset"] = string_property("Preset for images in it, by name or id, or default");
    properties["audioPreset"] = string_property("Preset for audio files in it, by name or id, or default");
    // Marked destructive because it replaces the folder's settings, although no files are touched;
    // sending the same values again changes nothing more.
    tools.push_back(make_tool("update_watched_folder", "Update a watched folder",
                              "Turns a watched folder on or off, or changes the preset used for its videos, "
                              "images or audio, by the folder's id (from list_watched_folders or "
                              "add_watched_folder) or its exact path. Omitted settings stay unchanged. Use "
                              "default to follow the default preset. Does not change or delete any files.",
                              kReplacesOrRemoves, without_required(std::move(properties))));
  }
  {
    Json properties = Json::object();
    // Follows the same "id or path" rule as update_watched_folder, so again no argument is marked
    // as required.
    properties["id"] = string_property("The watched folder's id (preferred)");
    properties["path"] = string_property("The watched folder's exact path, instead of its id");
    // Destructive for the list of watched folders, not for the disk. The description says so
    // plainly, since the hint alone would suggest that files are lost.
    tools.push_back(make_tool("remove_watched_folder", "Remove a watched folder",
                              "Stops watching a folder and removes it from Vellamora's watched folders, by id "
                              "(from list_watched_folders) or exact path. Does not delete the folder or its "
                              "files, and does not remove media already queued.",
                              kReplacesOrRemoves, without_required(std::move(properties))));
  }
  // Information; these only read.
  {
    tools.push_back(make_tool("get_capabilities", "Get Vellamora capabilities",
                              "Returns Vellamora version, platform, available CPU threads, global thread "
                              "limit, detected hardware encoders, tool status, log path, and cache state.",
                              kReads, without_required(Json::object())));
  }
  {
    Json properties = Json::object();
    // Has the same form as the inputs of compress, files and folders mixed, so a caller can
    // inspect a list and then pass it on unchanged.
    properties["inputs"] = string_list_property("Absolute paths of files or folders to inspect");
    tools.push_back(make_tool("inspect_media", "Inspect media files",
                              "Probes media files or folders for dimensions, codecs, streams, duration, audio "
                              "tracks, subtitles, EXIF, and HDR dynamic range without compressing.",
                              kReads, with_required(std::move(properties), {"inputs"})));
  }
  {
    Json properties = Json::object();
    // Starts at 1 because all entries are asked for by leaving limit out, which gives 0 no use.
    properties["limit"] = integer_property(1, "Maximum number of entries to return (default: all)");
    tools.push_back(make_tool("get_history", "Get compression history",
                              "Returns recent compression history entries recorded by Vellamora (newest "
                              "first).",
                              kReads, without_required(std::move(properties))));
  }
  {
    tools.push_back(make_tool("get_queue", "Get drop queue status",
                              "Returns whether the background drop/watch queue is paused or active, main "
                              "window compression status, and queued items.",
                              kReads, without_required(Json::object())));
  }
  {
    Json properties = Json::object();
    // Starts at 0, unlike limit of get_history: 0 is a valid request for the path without any
    // lines, and leaving tail out gives 100 lines.
    properties["tail"] = integer_property(0,
        "Number of recent log lines to return (default: 100; 0 returns only the file path)");
    tools.push_back(make_tool("get_logs", "Get Vellamora logs",
                              "Returns the current Vellamora log file path and recent log lines.",
                              kReads, without_required(std::move(properties))));
  }
  {
    // Takes no arguments, and answer_about ignores any that are sent. Its result is built once for
    // each protocol era and then reused.
    tools.push_back(make_tool("about", "About Vellamora",
                              "Returns information about Vellamora: version, tagline, platform, license, "
                              "author, official links (website, changelog, GitHub, releases, third-party "
                              "notices), and open-source tool credits.",
                              kReads, without_required(Json::object())));
  }
  // Maintenance, and stopping a compress call.
  {
    // Refusal while work is open is part of the contract with the caller, so a failed call can
    // simply be tried again later.
    tools.push_back(make_tool("clear_cache", "Clear temporary cache",
                              "Clears Vellamora's temporary cache directory. Refused with an error if any "
                              "compression, active queue job, open media, or unsaved output is currently "
                              "present.",
                              kReplacesOrRemoves, without_required(Json::object())));
  }
  {
    tools.push_back(make_tool("clear_history", "Clear compression history",
                              "Clears all compression history entries recorded by Vellamora.",
                              kReplacesOrRemoves, without_required(Json::object())));
  }
  {
    Json properties = Json::object();
    // Four actions share one tool and so one set of hints, which has to cover the harshest of
    // them: pause loses nothing, but cancel stops running items.
    properties["action"] = enum_property({"pause", "resume", "clear", "cancel"}, "Queue action to perform");
    tools.push_back(make_tool("manage_queue", "Manage drop queue",
                              "Controls the background drop/watch compression queue: pause, resume, clear "
                              "(remove finished items), or cancel (stop active queue items).",
                              kReplacesOrRemoves, with_required(std::move(properties), {"action"})));
  }
  {
    Json properties = Json::object();
    // Matched exactly as sent, without trimming, so " j1" does not find job j1. A value that is
    // not a string counts as an empty id.
    properties["jobId"] = string_property();
    // Destructive because the files not yet compressed are given up. The reply comes at once,
    // while the cancelled compress call sends its own answer when its job has ended.
    tools.push_back(make_tool("cancel_compression", "Cancel a compression",
                              "Cancels the media of a running compress call that is not compressed yet, by "
                              "the job id reported in its progress.",
                              kReplacesOrRemoves, with_required(std::move(properties), {"jobId"})));
  }

  return tools;
}

}  // namespace vellamora
