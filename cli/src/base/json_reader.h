// A fast reader of JSON text for the app pipe, MCP lines and the app's records. It accepts
// exactly what parse_json accepts and builds the same values (unsigned, signed and float
// numbers alike; a key given twice keeps its first place and its last value), but keeps no
// error text and reads an order of magnitude faster, so long replies and event streams cost
// little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/limits.h"

namespace vellamora {

// Exactly one JSON value with only JSON white space around it; none on any fault: malformed
// JSON, trailing text, invalid UTF-8 in a string, a number too large for a double, nesting
// deeper than `max_depth` levels (every array or object counts one, the outermost being
// level 1), more than `max_values` values (containers count too), or memory running out while
// the tree is built (what was built is freed). `values_read`, when given, gets the count of
// values the tree holds.
std::optional<Json> read_json_text(std::string_view text, int max_depth = kJsonMaxDepth,
                                   std::size_t max_values = kMaxLineValues, std::size_t* values_read = nullptr);

// A pull reader over JSON text, for readers that build typed records straight from it.
// Every operation first skips JSON white space; a failed operation leaves the position
// unspecified, so the caller gives up on the text. Every value read or skipped counts against
// `max_values`, an opening bracket taken with consume() too, so a typed reader cannot be
// made to build more records than a tree would hold; past it every value fails, and offset()
// is where that value starts.
class JsonTextReader {
 public:
  explicit JsonTextReader(std::string_view text, std::size_t max_values = kMaxLineValues)
      : begin_(text.data()), p_(begin_), end_(begin_ + text.size()), max_values_(max_values), values_left_(max_values) {}

  // The next character after white space, or '\0' at the end of the text.
  char peek() {
    skip_whitespace();
    return p_ < end_ ? *p_ : '\0';
  }
  // Only white space is left.
  bool at_end() {
    skip_whitespace();
    return p_ == end_;
  }
  // Consumes `c` when it is the next character after white space; "{" and "[" begin a value.
  bool consume(char c) {
    skip_whitespace();
    if (p_ < end_ && *p_ == c) {
      if ((c == '{' || c == '[') && !take_value()) return false;
      ++p_;
      return true;
    }
    return false;
  }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  // The values read or skipped so far.
  std::size_t values_taken() const { return max_values_ - values_left_; }

  bool read_null();
  bool read_bool(bool& out);
  bool read_string(std::string& out);
  // A string as a key to compare (keys are not values): a view of the text itself when it holds no escape, else
  // decoded into `scratch`. Valid until the next read.
  bool read_key(std::string_view& out, std::string& scratch) {
    skip_whitespace();
    if (p_ >= end_ || *p_ != '"') return false;
    // Keys are short and plain: a byte at a time is quicker here than the wide scan.
    for (const char* p = p_ + 1; p < end_; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') {
        out = std::string_view(p_ + 1, static_cast<std::size_t>(p - p_ - 1));
        p_ = p + 1;
        return true;
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) break;
    }
    if (!decode_key(scratch)) return false;
    out = scratch;
    return true;
  }
  // A number written as an integer without sign, fraction or exponent, up to 2^64 - 1.
  bool read_unsigned(std::uint64_t& out);
  // Any value as a tree; `depth` counts the levels already entered around it.
  bool read_value(Json& out, int depth, int max_depth = kJsonMaxDepth);
  // Any well-formed value, nested to any depth, without keeping it.
  bool skip_value();
  // Exactly the values that read_value takes, without keeping them: the same nesting limit
  // and the same numbers (one too large for a double fails here too).
  bool skip_value(int depth, int max_depth = kJsonMaxDepth);
  // Any number that read_value takes; `out` holds it when it is written as an integer without
  // sign, fraction or exponent up to 2^64 - 1, and is none for every other number.
  bool read_any_number(std::optional<std::uint64_t>& out);

 private:
  bool take_value() {
    if (values_left_ == 0) return false;
    --values_left_;
    return true;
  }
  void skip_whitespace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  template <bool Keep>
  bool scan_string(std::string* out);
  bool decode_key(std::string& out);
  bool decode_rest(const char* first, const char* p, std::string& out);
  bool scan_number(const char*& start, bool& integral);
  bool read_number(Json& out);
  bool read_literal(std::string_view word);
  bool read_object(Json& out, int depth, int max_depth);
  bool read_array(Json& out, int depth, int max_depth);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::size_t max_values_;
  std::size_t values_left_;
};

}  // namespace vellamora
