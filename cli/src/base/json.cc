#include "base/json.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "base/json_reader.h"

namespace vellamora {
namespace {

// Builds the tree as the library's own parser would, but stops at the nesting limit and at
// the budget of values, keeps the parse error instead of throwing it, and gathers each
// object's members to build it at its end, where a key given twice is found in O(n log n)
// (the library's ordered object looks each key up from its first member).
class LimitedSax {
 public:
  LimitedSax(int max_depth, WideIntegers wide, std::size_t max_values)
      : max_depth_(max_depth), wide_(wide), values_left_(max_values) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  // The library hands "-0" over as the integer 0, the only signed integer it can be; it is
  // the float -0.0.
  bool number_integer(Json::number_integer_t v) {
    ++numbers_;
    return add(v == 0 ? Json(-0.0) : Json(v));
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    ++numbers_;
    return add(Json(v));
  }
  // The library reads an integer too wide for 64 bits as a float; only its text tells.
  bool number_float(Json::number_float_t v, const std::string& s) {
    if (wide_ == WideIntegers::Refused && s.find_first_of(".eE") == std::string::npos) {
      out_of_range_ = true;
      return false;
    }
    ++numbers_;
    return add(Json(v));
  }
  bool string(std::string& v) { return add(Json(v)); }
  // JSON text holds no binary values.
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return enter(Json::value_t::object); }
  bool key(std::string& k) {
    open_.back().keys.push_back(k);
    return true;
  }
  bool end_object() {
    Open& top = open_.back();
    *top.value = json_object_from_members(top.keys, top.values);
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return enter(Json::value_t::array); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) {
    if (ex.id == kNumberOverflow) out_of_range_ = true;
    failed_ = true;
    position_ = position;
    problem_ = ex.what();
    return false;
  }

  Json& root() { return root_; }
  // Frees what has been built so far; for a parse that has stopped.
  void release() noexcept {
    for (Open& open : open_) {
      for (Json& value : open.values) json_release(value);
    }
    json_release(root_);
  }

  bool too_deep() const { return too_deep_; }
  bool over_budget() const { return over_budget_; }
  // The number at which the parser stopped, counted from 0 in document order, was beyond
  // the range it may take.
  bool out_of_range() const { return out_of_range_; }
  std::size_t numbers_before() const { return numbers_; }
  bool failed() const { return failed_; }
  std::size_t position() const { return position_; }
  const std::string& problem() const { return problem_; }

 private:
  // A container being read.
  struct Open {
    Json* value;  // where it stands in its parent, which does not grow meanwhile
    std::vector<std::string> keys;  // an object's members so far
    std::vector<Json> values;
  };

  bool take_value() {
    if (values_left_ == 0) {
      over_budget_ = true;
      return false;
    }
    --values_left_;
    return true;
  }
  // Where the next value goes.
  Json& slot() {
    if (open_.empty()) return root_;
    Open& top = open_.back();
    if (top.value->is_array()) return top.value->get_ref<Json::array_t&>().emplace_back();
    return top.values.emplace_back();
  }
  bool add(Json value) {
    if (!take_value()) return false;
    slot() = std::move(value);
    return true;
  }
  bool enter(Json::value_t kind) {
    if (!take_value()) return false;
    if (max_depth_ > 0 && static_cast<int>(open_.size()) >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    Json& value = slot();
    value = Json(kind);
    open_.push_back(Open{&value, {}, {}});
    return true;
  }

  // The library's out_of_range error for a float beyond a double.
  static constexpr int kNumberOverflow = 406;

  Json root_;
  std::vector<Open> open_;
  int max_depth_;
  WideIntegers wide_;
  std::size_t values_left_;
  std::size_t numbers_ = 0;
  bool too_deep_ = false;
  bool over_budget_ = false;
  bool out_of_range_ = false;
  bool failed_ = false;
  std::size_t position_ = 0;
  std::string problem_;
};

// The library's message reads "[json.exception.parse_error.N] parse error at line L,
// column C: <problem>; last read: '...'". Keep the problem only: the last-read part may
// carry raw bytes of the input.
std::string problem_of(const std::string& what) {
  std::string_view text = what;
  if (auto at = text.find(": "); at != std::string_view::npos) text.remove_prefix(at + 2);
  if (auto last = text.find("; last read"); last != std::string_view::npos) text = text.substr(0, last);
  if (text.empty()) return "syntax error";
  return std::string(text);
}

// `position` counts bytes read, so the faulty byte is text[position - 1].
std::string located(std::string problem, std::string_view text, std::size_t position) {
  std::size_t index = position == 0 ? 0 : position - 1;
  if (index > text.size()) index = text.size();
  return problem + at_line_column(text, index);
}

// The index of the first byte outside strings for which `stop` holds, or the text's size.
// Only used on text the parser read up to the place looked for, so that part is valid JSON.
template <typename Stop>
std::size_t find_outside_strings(std::string_view text, Stop stop) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (stop(c)) {
      return i;
    }
  }
  return text.size();
}

// Position (bytes read, as the library counts) of the bracket that goes past `max_depth`.
std::size_t too_deep_position(std::string_view text, int max_depth) {
  int depth = 0;
  std::size_t at = find_outside_strings(text, [&depth, max_depth](char c) {
    if (c == '[' || c == '{') return ++depth > max_depth;
    if (c == ']' || c == '}') --depth;
    return false;
  });
  return at == text.size() ? at : at + 1;
}

// Index of the first byte of the number `index` (from 0, in document order). Outside strings
// only numbers hold a digit or '-'; a number goes on over digits, '.', 'e', 'E', '+', '-'.
std::size_t number_start(std::string_view text, std::size_t index) {
  bool in_number = false;
  return find_outside_strings(text, [&in_number, &index](char c) {
    bool digit = c >= '0' && c <= '9';
    if (in_number && (digit || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    in_number = digit || c == '-';
    return in_number && index-- == 0;
  });
}

// Index of the first byte of the value that goes past `max_values`: the fast reader counts
// values as the parser does.
std::size_t over_budget_index(std::string_view text, int max_depth, std::size_t max_values) {
  JsonTextReader reader(text, max_values);
  if (max_depth > 0 ? reader.skip_value(0, max_depth) : reader.skip_value()) return text.size();
  return reader.offset();
}

// A hash of a key under a seed drawn anew by every process, so that no one can choose in
// advance keys that share its values (as they can for std::hash, whose seed is fixed).
std::uint64_t seeded_hash(std::string_view key) {
  static const std::uint64_t seed = [] {
    auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      seed ^= (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
      // The clock alone, then.
    }
    return seed;
  }();
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ULL;
  std::uint64_t h = seed ^ (key.size() * kMul);
  std::size_t at = 0;
  for (; at + 8 <= key.size(); at += 8) {
    std::uint64_t block;
    std::memcpy(&block, key.data() + at, 8);
    h = (h ^ block) * kMul;
    h ^= h >> 31;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, key.data() + at, key.size() - at);
  h = (h ^ tail) * kMul;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 32);
}

}  // namespace

std::string at_line_column(std::string_view text, std::size_t index) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(index - line_start + 1);
}

JsonParseOutcome parse_json(std::string_view text, int max_depth, WideIntegers wide, std::size_t max_values) {
  JsonParseOutcome outcome;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    outcome.error = located("syntax error while parsing value - byte-order mark is not allowed", text, 1);
    return outcome;
  }
  // The library takes a NUL byte for the end of the input; JSON text never holds one.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    JsonParseOutcome prefix = parse_json(text.substr(0, nul), max_depth, wide, max_values);
    if (!prefix.ok()) return prefix;
    outcome.error = located("syntax error while parsing value - unexpected NUL character", text, nul + 1);
    return outcome;
  }
  LimitedSax sax(max_depth, wide, max_values);
  bool done = false;
  try {
    done = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& ex) {
    sax.release();
    outcome.error = located(problem_of(ex.what()), text, text.size() + 1);
    return outcome;
  }
  if (!done || sax.failed()) sax.release();
  if (sax.over_budget()) {
    outcome.error = "more than " + std::to_string(max_values) + " values" +
                    at_line_column(text, over_budget_index(text, max_depth, max_values));
    return outcome;
  }
  if (sax.too_deep()) {
    outcome.error = located("nesting deeper than " + std::to_string(max_depth) + " levels", text,
                            too_deep_position(text, max_depth));
    return outcome;
  }
  if (sax.out_of_range()) {
    outcome.error = "number out of range" + at_line_column(text, number_start(text, sax.numbers_before()));
    return outcome;
  }
  if (!done || sax.failed()) {
    outcome.error = located(problem_of(sax.problem()), text, sax.position());
    return outcome;
  }
  outcome.value = std::move(sax.root());
  return outcome;
}

std::string json_compact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string json_pretty(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

void json_pretty_append(const Json& value, unsigned current_indent, std::string& out) {
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            nlohmann::detail::error_handler_t::replace);
  writer.dump(value, true, false, 2, current_indent);
}

bool json_remove_key(Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto& members = object.get_ref<Json::object_t&>();
  std::size_t count = members.size();
  std::size_t index = 0;
  auto at = [&members](std::size_t i) { return members.begin() + static_cast<std::ptrdiff_t>(i); };
  while (index < count && at(index)->first != key) ++index;
  if (index == count) return false;
  if (index + 1 == count) {
    members.erase(at(index));
    return true;
  }
  // Keys are const inside the map, so the object is rebuilt with the last member moved up.
  Json::object_t rebuilt;
  rebuilt.reserve(count - 1);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    auto& member = *(i == index ? at(count - 1) : at(i));
    rebuilt.emplace_back(member.first, std::move(member.second));
  }
  members = std::move(rebuilt);
  return true;
}

Json json_object_from_members(std::span<std::string> keys, std::span<Json> values) {
  const std::size_t count = keys.size();
  Json out(Json::value_t::object);
  auto& members = out.get_ref<Json::object_t&>();
  // Every allocation comes before the first value is moved, so a failed one leaves every value
  // where it was, to be freed there.
  if (count <= 12) {
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto it = members.begin();
      while (it != members.end() && it->first != keys[i]) ++it;
      if (it != members.end()) {
        it->second = std::move(values[i]);
      } else {
        members.emplace_back(std::move(keys[i]), std::move(values[i]));
      }
    }
    return out;
  }
  // Sorted by a hash of the key, then by the key and, among equal keys, by place: each run of
  // equal keys starts at the first place of its key and ends at its last value. The hash only
  // spares most comparisons of the keys themselves: keys that share a hash value are still
  // ordered by comparison, so at worst the sort costs what a sort by key alone would.
  struct Entry {
    std::uint64_t hash;
    std::size_t index;
  };
  std::vector<Entry> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = {seeded_hash(keys[i]), i};
  std::sort(order.begin(), order.end(), [&keys](const Entry& a, const Entry& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    int c = keys[a.index].compare(keys[b.index]);
    return c < 0 || (c == 0 && a.index < b.index);
  });
  constexpr std::size_t kDropped = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> value_at(count, kDropped);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < count; ++distinct) {
    std::size_t j = i + 1;
    while (j < count && order[j].hash == order[i].hash && keys[order[j].index] == keys[order[i].index]) ++j;
    value_at[order[i].index] = order[j - 1].index;
    i = j;
  }
  members.reserve(distinct);
  for (std::size_t i = 0; i < count; ++i) {
    if (value_at[i] != kDropped) members.emplace_back(std::move(keys[i]), std::move(values[value_at[i]]));
  }
  return out;
}

void json_release(Json& value) noexcept {
  if (value.is_array()) {
    auto& elements = value.get_ref<Json::array_t&>();
    while (!elements.empty()) {
      json_release(elements.back());
      elements.pop_back();
    }
  } else if (value.is_object()) {
    auto& members = value.get_ref<Json::object_t&>();
    while (!members.empty()) {
      json_release(members.back().second);
      members.pop_back();
    }
  }
  // An empty container goes without the library's gathering list.
  value = nullptr;
}

bool json_is_unsigned_integer(const Json& value) { return value.is_number_unsigned(); }

const Json* json_find(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* json_string_at(const Json& object, std::string_view key) {
  const Json* member = json_find(object, key);
  return member && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

}  // namespace vellamora
