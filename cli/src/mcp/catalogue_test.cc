/*
 * Holds the built tool catalogue against a hand-written table, so that a change to a name, key,
 * order, hint or limit fails a test instead of reaching the agents. The table is walked in step
 * with the array from build_tool_definitions(), and each row decides which keys the tool's schema
 * must have and in which order. Further tests compare small schemas as exact text, keep combining
 * keywords out of the top level, prove that builds are independent, and check the wording. Each
 * test makes its own build, so no JSON state passes between them.
 */
#include "mcp/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace vellamora {
namespace {

using Words = std::vector<std::string>;

// The order counts: the words are compared as a list, so an enum of image, video, audio would
// fail.
const Words kMedia{"video", "image", "audio"};
// An empty optional, not 0, means that the schema has no "minimum". Zero is a real limit in the
// rows for cpuThreads and tail.
constexpr std::optional<std::uint64_t> kNoMinimum;

// What one argument's schema must look like. Rows are filled by position, so {"limit", "integer",
// {}, 1, true} is an integer with no enum, minimum 1 and a description; a new field needs a place
// in every row.
struct PropertyRow {
  std::string name;
  std::string type;
  // Empty means that the schema must have no "enum" key at all.
  Words enum_words;
  std::optional<std::uint64_t> minimum;
  // False demands that "description" is absent, since the property's key list is compared exactly;
  // it does not merely skip the check.
  bool described;
};

// Which keys a tool's input schema has after "type" and "properties": none, or a "required" list.
enum class Ending { nothing, required };

// readOnlyHint, destructiveHint, idempotentHint; openWorldHint is false for every tool.
struct HintsRow {
  // True in the rows that use kReads; every other row spells out its three hints with false here.
  bool read_only;
  // Among the tools that write, only add_watched_folder has false.
  bool destructive;
  // False for compress, create_preset and update_preset alone.
  bool idempotent;
};

// Shared by all the reading tools, so an edit here changes the expectation for each of them at
// once.
constexpr HintsRow kReads{true, false, true};

// One tool as the catalogue must present it. The title is expected twice, on the tool itself and
// inside its annotations.
struct ToolRow {
  std::string name;
  std::string title;
  HintsRow hints;
  std::vector<PropertyRow> properties;
  Ending ending;
  // Compared in order, and only when ending is Ending::required; with Ending::nothing it is not
  // looked at and stays empty.
  Words required;
};

// The expected catalogue, written out by hand rather than derived from the builder, so that a slip
// in the builder cannot hide. Row i is compared with tool i, so a new tool needs its row at the
// same position. The local static is built on the first call and handed out by reference, so later
// calls share it.
const std::vector<ToolRow>& expected_tools() {
  static const std::vector<ToolRow> rows = {
      {"compress", "Compress media", {false, true, false},
       {{"inputs", "array", {}, kNoMinimum, true},
        {"preset", "string", {}, kNoMinimum, true},
        {"videoPreset", "string", {}, kNoMinimum, true},
        {"imagePreset", "string", {}, kNoMinimum, true},
        {"audioPreset", "string", {}, kNoMinimum, true},
        {"videoContract", "object", {}, kNoMinimum, true},
        {"imageContract", "object", {}, kNoMinimum, true},
        {"audioContract", "object", {}, kNoMinimum, true},
        {"output", "string", {}, kNoMinimum, true},
        {"skipLargerOutputs", "boolean", {}, kNoMinimum, true},
        {"preserveFolderStructure", "boolean", {}, kNoMinimum, true},
        {"replaceOriginalFiles", "boolean", {}, kNoMinimum, true},
        {"filenameTemplate", "string", {}, kNoMinimum, true},
        {"filenamePrefix", "string", {}, kNoMinimum, true},
        {"hardwareAcceleration", "boolean", {}, kNoMinimum, true},
        {"reachTargetSizesWithoutAcceleration", "boolean", {}, kNoMinimum, true},
        {"cpuThreads", "integer", {}, 0, true},
        {"dryRun", "boolean", {}, kNoMinimum, true}},
       Ending::required, {"inputs"}},
      {"list_presets", "List presets", kReads,
       {{"mediaType", "string", kMedia, kNoMinimum, true}},
       Ending::nothing, {}},
      {"get_contract_schema", "Get Vellamora JSON contract schema", kReads,
       {{"mediaType", "string", kMedia, kNoMinimum, false}},
       Ending::required, {"mediaType"}},
      {"validate_contract", "Validate a Vellamora JSON contract", kReads,
       {{"contract", "object", {}, kNoMinimum, true},
        {"mode", "string", {"oneShot", "preset"}, kNoMinimum, true},
        {"requireName", "boolean", {}, kNoMinimum, true}},
       Ending::required, {"contract"}},
      {"get_preset", "Get preset contract", kReads,
       {{"idOrName", "string", {}, kNoMinimum, true},
        {"mediaType", "string", kMedia, kNoMinimum, true}},
       Ending::required, {"idOrName"}},
      {"create_preset", "Create a preset from a JSON contract", {false, true, false},
       {{"contract", "object", {}, kNoMinimum, true},
        {"onConflict", "string", {"error", "rename", "replace"}, kNoMinimum, true}},
       Ending::required, {"contract"}},
      {"update_preset", "Update a preset with a JSON contract", {false, true, false},
       {{"idOrName", "string", {}, kNoMinimum, true},
        {"patch", "object", {}, kNoMinimum, true},
        {"mediaType", "string", kMedia, kNoMinimum, true},
        {"replace", "boolean", {}, kNoMinimum, true},
        {"ifRevision", "integer", {}, kNoMinimum, true}},
       Ending::required, {"idOrName", "patch"}},
      {"delete_preset", "Delete a preset", {false, true, true},
       {{"idOrName", "string", {}, kNoMinimum, true},
        {"mediaType", "string", kMedia, kNoMinimum, false}},
       Ending::required, {"idOrName"}},
      {"set_default_preset", "Set the default preset", {false, true, true},
       {{"idOrName", "string", {}, kNoMinimum, true},
        {"mediaType", "string", kMedia, kNoMinimum, false}},
       Ending::required, {"idOrName", "mediaType"}},
      {"list_watched_folders", "List watched folders", kReads, {}, Ending::nothing, {}},
      {"add_watched_folder", "Add a watched folder", {false, false, true},
       {{"path", "string", {}, kNoMinimum, true},
        {"enabled", "boolean", {}, kNoMinimum, true},
        {"videoPreset", "string", {}, kNoMinimum, true},
        {"imagePreset", "string", {}, kNoMinimum, true},
        {"audioPreset", "string", {}, kNoMinimum, true}},
       Ending::required, {"path"}},
      {"update_watched_folder", "Update a watched folder", {false, true, true},
       {{"id", "string", {}, kNoMinimum, true},
        {"path", "string", {}, kNoMinimum, true},
        {"enabled", "boolean", {}, kNoMinimum, true},
        {"videoPreset", "string", {}, kNoMinimum, true},
        {"imagePreset", "string", {}, kNoMinimum, true},
        {"audioPreset", "string", {}, kNoMinimum, true}},
       Ending::nothing, {}},
      {"remove_watched_folder", "Remove a watched folder", {false, true, true},
       {{"id", "string", {}, kNoMinimum, true},
        {"path", "string", {}, kNoMinimum, true}},
       Ending::nothing, {}},
      {"get_capabilities", "Get Vellamora capabilities", kReads, {}, Ending::nothing, {}},
      {"inspect_media", "Inspect media files", kReads,
       {{"inputs", "array", {}, kNoMinimum, true}},
       Ending::required, {"inputs"}},
      {"get_history", "Get compression history", kReads,
       {{"limit", "integer", {}, 1, true}},
       Ending::nothing, {}},
      {"get_queue", "Get drop queue status", kReads, {}, Ending::nothing, {}},
      {"get_logs", "Get Vellamora logs", kReads,
       {{"tail", "integer", {}, 0, true}},
       Ending::nothing, {}},
      {"about", "About Vellamora", kReads, {}, Ending::nothing, {}},
      {"clear_cache", "Clear temporary cache", {false, true, true}, {}, Ending::nothing, {}},
      {"clear_history", "Clear compression history", {false, true, true}, {}, Ending::nothing, {}},
      {"manage_queue", "Manage drop queue", {false, true, true},
       {{"action", "string", {"pause", "resume", "clear", "cancel"}, kNoMinimum, true}},
       Ending::required, {"action"}},
      {"cancel_compression", "Cancel a compression", {false, true, true},
       {{"jobId", "string", {}, kNoMinimum, false}},
       Ending::required, {"jobId"}},
  };
  return rows;
}

// Keys in the order the object iterates them. The comparisons with these lists hold only because
// Json keeps insertion order: sorted keys would put "annotations" before "name".
Words keys_of(const Json& object) {
  Words keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// A word that is not a string makes get throw, which fails the test that called it.
Words strings_of(const Json& array) {
  Words words;
  for (const Json& word : array) words.push_back(word.get<std::string>());
  return words;
}

// Every text of the catalogue with where it stands, e.g. "compress/videoContract".
std::vector<std::pair<std::string, std::string>> all_descriptions(const Json& tools) {
  // A tool's own text is stored under its bare name and a property's under "tool/property", so a
  // slash in the key tells the two apart. Properties without a description are passed over.
  std::vector<std::pair<std::string, std::string>> texts;
  for (const Json& tool : tools) {
    const std::string name = tool["name"];
    texts.emplace_back(name, tool["description"]);
    for (const auto& property : tool["inputSchema"]["properties"].items()) {
      if (property.value().contains("description")) {
        texts.emplace_back(name + "/" + property.key(), property.value()["description"]);
      }
    }
  }
  return texts;
}

// Words such as list_presets: runs of lower-case letters joined by underscores.
Words snake_case_words(const std::string& text) {
  Words words;
  std::string run;
  // Runs one step past the end, where c is a space, so that a word ending the text is still
  // flushed.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if ((c >= 'a' && c <= 'z') || c == '_') {
      run += c;
      continue;
    }
    // Runs without an underscore are dropped. "Use list_presets" gives the runs "se" and
    // "list_presets", and only the second is kept.
    if (run.find('_') != std::string::npos) words.push_back(run);
    run.clear();
  }
  return words;
}

TEST(McpTools, EachToolMatchesItsRowInOrder) {
  const Json tools = build_tool_definitions();
  const auto& rows = expected_tools();
  ASSERT_TRUE(tools.is_array());
  // Fatal, because the loop indexes both lists with the same i.
  ASSERT_EQ(tools.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ToolRow& row = rows[i];
    const Json& tool = tools[i];
    SCOPED_TRACE("tool " + std::to_string(i + 1) + " " + row.name);
    // Also fatal: tool is const, so the lookups below cannot create a missing key and need each of
    // these to exist.
    ASSERT_EQ(keys_of(tool), (Words{"name", "title", "description", "annotations", "inputSchema"}));
    EXPECT_EQ(tool["name"], row.name);
    EXPECT_EQ(tool["title"], row.title);
    ASSERT_TRUE(tool["description"].is_string());
    Json hints = Json::object();
    hints["title"] = row.title;
    hints["readOnlyHint"] = row.hints.read_only;
    hints["destructiveHint"] = row.hints.destructive;
    hints["idempotentHint"] = row.hints.idempotent;
    hints["openWorldHint"] = false;
    // Compared as text, so the order of the hints counts as well as their values.
    EXPECT_EQ(json_compact(tool["annotations"]), json_compact(hints));

    const Json& schema = tool["inputSchema"];
    // The expected key list grows with the row: type, properties and required for compress, but
    // only the first two for list_presets.
    Words schema_keys{"type", "properties"};
    if (row.ending == Ending::required) schema_keys.push_back("required");
    ASSERT_EQ(keys_of(schema), schema_keys);
    EXPECT_EQ(schema["type"], "object");
    ASSERT_TRUE(schema["properties"].is_object());
    if (row.ending == Ending::required) {
      EXPECT_EQ(strings_of(schema["required"]), row.required);
    }

    Words property_names;
    for (const PropertyRow& p : row.properties) property_names.push_back(p.name);
    // Order is part of the check, and once it passes every p.name below is known to exist in the
    // schema.
    ASSERT_EQ(keys_of(schema["properties"]), property_names);
    for (const PropertyRow& p : row.properties) {
      SCOPED_TRACE(p.name);
      const Json& property = schema["properties"][p.name];
      // Built in the one order the catalogue uses. The inputs array gives type, items, minItems,
      // description; tail in get_logs gives type, minimum, description.
      Words property_keys{"type"};
      if (p.type == "array") property_keys.insert(property_keys.end(), {"items", "minItems"});
      if (!p.enum_words.empty()) property_keys.push_back("enum");
      if (p.minimum) property_keys.push_back("minimum");
      if (p.described) property_keys.push_back("description");
      ASSERT_EQ(keys_of(property), property_keys);
      EXPECT_EQ(property["type"], p.type);
      if (!p.enum_words.empty()) {
        EXPECT_EQ(strings_of(property["enum"]), p.enum_words);
      }
      if (p.minimum) {
        // The JSON library keeps signed and unsigned integers as different types, so a minimum
        // built from a plain int 0 would fail here although it prints the same.
        EXPECT_TRUE(property["minimum"].is_number_unsigned());
        EXPECT_EQ(property["minimum"].get<std::uint64_t>(), *p.minimum);
      }
      if (p.type == "array") {
        EXPECT_EQ(json_compact(property["items"]), R"({"type":"string"})");
        // With at least one item demanded, an empty list of inputs does not satisfy the schema.
        EXPECT_EQ(json_compact(property["minItems"]), "1");
      }
      if (p.described) {
        ASSERT_TRUE(property["description"].is_string());
        EXPECT_FALSE(property["description"].get<std::string>().empty());
      }
      if (p.type == "boolean") {
        // Rebuilds the property from its own description, which ties every boolean argument to the
        // shared helper's form. The lookup relies on all boolean rows being marked as described.
        EXPECT_EQ(property, boolean_property_schema(property["description"].get<std::string>()));
      }
    }
  }
}

TEST(McpTools, SmallSchemasAreExact) {
  const Json tools = build_tool_definitions();
  // Finds a tool by name and returns a reference into tools, without a copy. For an unknown name
  // it records a failure and returns the first tool, so the remaining checks still run.
  auto tool = [&](const std::string& name) -> const Json& {
    for (const Json& t : tools) {
      if (t["name"] == name) return t;
    }
    ADD_FAILURE() << "no tool " << name;
    return tools[0];
  };
  const std::string empty = R"({"type":"object","properties":{}})";
  for (const char* name : {"list_watched_folders", "get_capabilities", "get_queue", "about", "clear_cache",
                           "clear_history"}) {
    EXPECT_EQ(json_compact(tool(name)["inputSchema"]), empty) << name;
  }
  // The delimiter j is needed because the text itself contains a parenthesis followed by a quote,
  // as in (preferred)", which would end a plain raw string.
  EXPECT_EQ(json_compact(tool("remove_watched_folder")["inputSchema"]),
            R"j({"type":"object","properties":{"id":{"type":"string","description":"The watched folder's id )j"
            R"j((preferred)"},"path":{"type":"string","description":"The watched folder's exact path, instead )j"
            R"j(of its id"}}})j");
  EXPECT_EQ(json_compact(tool("cancel_compression")["inputSchema"]),
            R"({"type":"object","properties":{"jobId":{"type":"string"}},"required":["jobId"]})");
  EXPECT_EQ(json_compact(tool("get_contract_schema")["inputSchema"]["properties"]["mediaType"]),
            R"({"type":"string","enum":["video","image","audio"]})");
  EXPECT_EQ(json_compact(tool("get_logs")["inputSchema"]["properties"]["tail"]),
            R"j({"type":"integer","minimum":0,"description":"Number of recent log lines to return (default: )j"
            R"j(100; 0 returns only the file path)"})j");
  EXPECT_EQ(json_compact(boolean_property_schema("On")), R"({"type":"boolean","description":"On"})");
}

// Model APIs refuse a whole request when one tool's schema combines others at its top, so
// the watched-folder tools name their folder by properties alone and check it themselves.
TEST(McpTools, NoSchemaCombinesSchemasAtItsTop) {
  const Json tools = build_tool_definitions();
  std::size_t ending_with_properties = 0;
  for (const Json& tool : tools) {
    const Json& schema = tool["inputSchema"];
    for (const char* word : {"anyOf", "oneOf", "allOf"}) {
      EXPECT_FALSE(schema.contains(word)) << tool["name"] << " " << word;
    }
    if (keys_of(schema) == Words{"type", "properties"}) ++ending_with_properties;
  }
  // Six tools take no arguments and five have only optional ones: list_presets,
  // update_watched_folder, remove_watched_folder, get_history and get_logs. Making an argument
  // required, or adding a tool without required ones, changes this number.
  EXPECT_EQ(ending_with_properties, 11u);
}

// The build is the caller's own value: changed in place, never through a copy of it, it leaves
// every later build as it was.
TEST(McpTools, EveryBuildIsNewAndEqual) {
  // A return by reference could expose one shared array to every caller, so the return type itself
  // is pinned.
  static_assert(std::is_same_v<decltype(build_tool_definitions()), Json>);
  const std::string text = json_compact(build_tool_definitions());
  // Binding the reference keeps the returned value alive to the end of the test, so the edits
  // below reach that very object.
  Json&& first = build_tool_definitions();
  EXPECT_EQ(json_compact(first), text);
  // The edits strike at different depths: a tool's name, a nested type, an enum list, a property
  // of update_watched_folder (index 11) and the array's length. Sharing at any of these places
  // would show in the second build.
  first[0]["name"] = "changed";
  first[0]["inputSchema"]["properties"]["inputs"]["items"]["type"] = "number";
  first[1]["inputSchema"]["properties"]["mediaType"]["enum"].push_back("text");
  first[11]["inputSchema"]["properties"].erase("path");
  first.erase(first.size() - 1);
  Json&& second = build_tool_definitions();
  EXPECT_EQ(json_compact(second), text);
  // Shows that the edits did take effect; without it the equality above could hold for the wrong
  // reason.
  EXPECT_NE(json_compact(first), text);
}

// Typos that the structure cannot show: stray characters, lost full stops, quotes where none
// belong, and references to tools that do not exist.
TEST(McpTools, TextsKeepTheirForm) {
  const Json tools = build_tool_definitions();
  std::set<std::string> names;
  for (const Json& tool : tools) names.insert(tool["name"].get<std::string>());
  // The set drops duplicates, so equal sizes mean that no two tools share a name.
  EXPECT_EQ(names.size(), tools.size());

  // The property texts that end in a full stop; other property texts must not, while tool texts
  // always must. The list is only looked up, so after a rename the old entry goes unused and the
  // new key fails until it is added.
  const std::set<std::string> with_full_stop{
      "compress/videoContract", "compress/imageContract", "compress/audioContract", "compress/output",
      "validate_contract/mode", "create_preset/contract"};
  // Works both ways: a text listed here must contain a double quote, and one not listed must have
  // none. Tool texts and property texts are both covered.
  const std::set<std::string> with_quotes{
      "compress/videoContract", "compress/imageContract", "compress/audioContract", "get_contract_schema",
      "get_preset", "get_preset/idOrName", "set_default_preset/idOrName"};
  for (const auto& [where, text] : all_descriptions(tools)) {
    SCOPED_TRACE(where);
    const bool is_tool = where.find('/') == std::string::npos;
    EXPECT_EQ(text.back() == '.', is_tool || with_full_stop.count(where) > 0);
    EXPECT_EQ(text.find('"') != std::string::npos, with_quotes.count(where) > 0);
    EXPECT_EQ(text.find('\\'), std::string::npos);
    // Two spaces in a row easily arise where a long text is joined from several string literals.
    EXPECT_EQ(text.find("  "), std::string::npos);
    EXPECT_NE(text.front(), ' ');
    // Only printable ASCII passes, so tabs, line breaks and typographic quotes fail. The unsigned
    // type keeps bytes above 0x7F from turning negative, and int(c) prints the code rather than
    // the character.
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
    // Every word with an underscore must be a tool's name, so renaming a tool also fails each text
    // that still mentions the old one.
    for (const std::string& word : snake_case_words(text)) EXPECT_EQ(names.count(word), 1u) << word;
  }
  for (const Json& tool : tools) {
    const std::string title = tool["title"];
    EXPECT_NE(title.back(), '.') << title;
  }
}

}  // namespace
}  // namespace vellamora
