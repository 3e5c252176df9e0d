// JSON values and the few things the system needs beyond the library: the nesting limit,
// parse errors that point at a line and column, removing a key by moving the last key into
// its place, fixed compact and pretty forms, and telling integers from floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/limits.h"

namespace vellamora {

// Objects keep insertion order; a key given twice keeps its first place and its last value.
using Json = nlohmann::ordered_json;

// Every array or object counts one level, the outermost being level 1.
inline constexpr int kJsonMaxDepth = 127;

struct JsonParseOutcome {
  std::optional<Json> value;
  // "<problem> at line L column C" (lines and columns from 1, columns in bytes).
  std::string error;
  bool ok() const { return value.has_value(); }
};

// What an integer beyond the 64-bit ranges becomes: the nearest float, as in the messages of
// the app and of MCP clients, or an error, for documents the user wrote, where rounding
// would change what they asked for unseen.
enum class WideIntegers { AsFloat, Refused };

// Parses exactly one JSON value; only JSON white space may stand around it. A byte-order
// mark is an error, and so is a number beyond the range of a double, and a value beyond the
// first `max_values` (every value counts, containers too). `max_depth` 0 means no limit.
JsonParseOutcome parse_json(std::string_view text, int max_depth, WideIntegers wide,
                            std::size_t max_values = kMaxDocumentValues);

// An object of the members read, in the order read, taking over their keys and values: a key
// given twice keeps its first place and takes its last value. O(n log n) whatever the keys:
// keys chosen to collide in a hash would make a hash table quadratic.
Json json_object_from_members(std::span<std::string> keys, std::span<Json> values);

// Empties a tree from its leaves up without allocating: the library's own teardown first
// gathers the tree's values in a list, which needs memory just when it may have run out.
// Recursive, so only for trees within a nesting limit.
void json_release(Json& value) noexcept;

// A tree that may hold outside input (an MCP line, a line from the app, a document), emptied
// with json_release when it goes: the library's own teardown allocates, and would end the
// process just when memory has run out. Stands in for the Json it holds.
class OwnedJson {
 public:
  OwnedJson() = default;
  OwnedJson(Json value) : value_(std::move(value)) {}  // NOLINT: stands in for its Json
  OwnedJson(OwnedJson&& other) noexcept = default;
  OwnedJson& operator=(OwnedJson&& other) noexcept {
    if (this != &other) {
      json_release(value_);
      value_ = std::move(other.value_);
    }
    return *this;
  }
  OwnedJson(const OwnedJson&) = delete;
  OwnedJson& operator=(const OwnedJson&) = delete;
  ~OwnedJson() { json_release(value_); }

  Json& get() & { return value_; }
  const Json& get() const& { return value_; }
  operator Json&() & { return value_; }              // NOLINT
  operator const Json&() const& { return value_; }  // NOLINT
  operator Json&&() && { return std::move(value_); }  // NOLINT

 private:
  Json value_;
};

// " at line L column C" for the byte at `index` of `text` (lines and columns from 1,
// columns in bytes): where a parse or read error points.
std::string at_line_column(std::string_view text, std::size_t index);

// Compact: no spaces, no line breaks; control characters escaped, other characters raw UTF-8.
// Invalid UTF-8 in strings becomes U+FFFD.
std::string json_compact(const Json& value);
// Two spaces per level, ": " after keys, [] and {} for empty containers, no final newline.
std::string json_pretty(const Json& value);
// Appends `value` to `out` as json_pretty writes it where it stands `current_indent` spaces
// deep inside a larger document (its first line is not indented), so a large document can
// be written a part at a time.
void json_pretty_append(const Json& value, unsigned current_indent, std::string& out);

// Removes `key` from an object by moving the object's last key into its place.
// Returns whether the key was there. Does nothing for a value that is not an object.
bool json_remove_key(Json& object, std::string_view key);

// A whole number written without sign, fraction or exponent (as parsed from text).
bool json_is_unsigned_integer(const Json& value);

// The member `key` of an object, or nullptr.
const Json* json_find(const Json& object, std::string_view key);
// The member as text, or nullptr when absent or not a string.
const std::string* json_string_at(const Json& object, std::string_view key);

}  // namespace vellamora
