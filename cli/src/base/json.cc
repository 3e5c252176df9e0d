#include "base/json.h"

#include <utility>

namespace vellamora {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the tree like the library's own parser, but stops at the nesting limit and keeps
// the parse error instead of throwing it.
class LimitedSax {
 public:
  LimitedSax(Json& root, int max_depth, WideIntegers wide) : dom_(root, false), max_depth_(max_depth), wide_(wide) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  // The library hands "-0" over as the integer 0, the only signed integer it can be; it is
  // the float -0.0.
  bool number_integer(Json::number_integer_t v) {
    ++numbers_;
    return v == 0 ? dom_.number_float(-0.0, "-0") : dom_.number_integer(v);
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    ++numbers_;
    return dom_.number_unsigned(v);
  }
  // The library reads an integer too wide for 64 bits as a float; only its text tells.
  bool number_float(Json::number_float_t v, const std::string& s) {
    if (wide_ == WideIntegers::Refused && s.find_first_of(".eE") == std::string::npos) {
      out_of_range_ = true;
      return false;
    }
    ++numbers_;
    return dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  bool key(std::string& k) { return dom_.key(k); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) {
    if (ex.id == kNumberOverflow) out_of_range_ = true;
    failed_ = true;
    position_ = position;
    problem_ = ex.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  // The number at which the parser stopped, counted from 0 in document order, was beyond
  // the range it may take.
  bool out_of_range() const { return out_of_range_; }
  std::size_t numbers_before() const { return numbers_; }
  bool failed() const { return failed_; }
  std::size_t position() const { return position_; }
  const std::string& problem() const { return problem_; }

 private:
  bool enter() {
    ++depth_;
    if (max_depth_ > 0 && depth_ > max_depth_) {
      too_deep_ = true;
      return false;
    }
    return true;
  }

  // The library's out_of_range error for a float beyond a double.
  static constexpr int kNumberOverflow = 406;

  DomParser dom_;
  int max_depth_;
  WideIntegers wide_;
  int depth_ = 0;
  std::size_t numbers_ = 0;
  bool too_deep_ = false;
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

JsonParseOutcome parse_json(std::string_view text, int max_depth, WideIntegers wide) {
  JsonParseOutcome outcome;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    outcome.error = located("syntax error while parsing value - byte-order mark is not allowed", text, 1);
    return outcome;
  }
  // The library takes a NUL byte for the end of the input; JSON text never holds one.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    JsonParseOutcome prefix = parse_json(text.substr(0, nul), max_depth, wide);
    if (!prefix.ok()) return prefix;
    outcome.error = located("syntax error while parsing value - unexpected NUL character", text, nul + 1);
    return outcome;
  }
  Json root;
  LimitedSax sax(root, max_depth, wide);
  bool done = false;
  try {
    done = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& ex) {
    outcome.error = located(problem_of(ex.what()), text, text.size() + 1);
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
  outcome.value = std::move(root);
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

bool json_is_unsigned_integer(const Json& value) { return value.is_number_unsigned(); }

bool json_is_integer(const Json& value) { return value.is_number_integer(); }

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
