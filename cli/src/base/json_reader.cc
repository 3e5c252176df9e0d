#include "base/json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "base/utf8.h"

namespace vellamora {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t zero_bytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// No quotation mark, reverse solidus, control character or non-ASCII byte among the eight.
inline bool plain_block(std::uint64_t v) {
  std::uint64_t special = (v & kHighs) | zero_bytes(v ^ (kOnes * '"')) | zero_bytes(v ^ (kOnes * '\\')) |
                          ((v - kOnes * 0x20) & ~v & kHighs);
  return special == 0;
}

// Skips the bytes that need no attention inside a string: everything but the quotation
// mark, the reverse solidus, control characters and non-ASCII bytes.
inline const char* skip_plain(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparison: bytes of 0x80 and above count as below 0x20 too.
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmplt_epi8(v, space));
    int mask = _mm_movemask_epi8(special);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (end - p >= 8 && plain_block(load8(p))) p += 8;
  return p;
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes the code point (never a surrogate) as UTF-8 at `w`; returns the end.
inline char* put_utf8(char* w, unsigned cp) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

// The number text as a double, when it reads as a finite one.
bool finite_double(const char* start, const char* end, double& d) {
  auto [ptr, ec] = std::from_chars(start, end, d);
  if (ec == std::errc::result_out_of_range) {
    std::string copy(start, end);
    d = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || ptr != end) {
    return false;
  }
  return std::isfinite(d);
}

// Whether read_number takes this well-formed number text: every integer of up to twenty
// characters does (it fits 64 bits, or is a double far from overflow).
bool number_reads(const char* start, const char* end, bool integral) {
  if (integral && end - start <= 20) return true;
  double ignored;
  return finite_double(start, end, ignored);
}

// The escape sequence after a reverse solidus at `p`, written as UTF-8 at `w` (room for
// four bytes); moves `p` past it. The end of what was written, or nullptr for a bad escape.
inline char* decode_escape(const char*& p, const char* end, char* w) {
  if (p >= end) return nullptr;
  switch (*p++) {
    case '"': *w++ = '"'; return w;
    case '\\': *w++ = '\\'; return w;
    case '/': *w++ = '/'; return w;
    case 'b': *w++ = '\b'; return w;
    case 'f': *w++ = '\f'; return w;
    case 'n': *w++ = '\n'; return w;
    case 'r': *w++ = '\r'; return w;
    case 't': *w++ = '\t'; return w;
    case 'u': break;
    default: return nullptr;
  }
  auto hex4 = [end](const char* q, unsigned& v) {
    if (end - q < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      int h = hex_value(q[k]);
      if (h < 0) return false;
      v = v * 16 + static_cast<unsigned>(h);
    }
    return true;
  };
  unsigned cp;
  if (!hex4(p, cp)) return nullptr;
  p += 4;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    unsigned low;
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !hex4(p + 2, low) || low < 0xDC00 || low > 0xDFFF) {
      return nullptr;
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    p += 6;
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    return nullptr;
  }
  return put_utf8(w, cp);
}

// What each one-letter escape stands for; 0 for "u" and for letters that are no escape.
constexpr auto kSimpleEscapes = [] {
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

// Gives `out` these bytes without the string's growth policy, which would double the room of a
// short string for one a little longer: a tree of many such strings would hold twice their size.
inline void assign_exact(std::string& out, const char* data, std::size_t size) {
  if (size <= out.capacity()) {
    out.assign(data, size);
  } else {
    out = std::string(data, size);
  }
}

// Where a string with escapes is decoded before its one copy into the value: kept by the
// thread, so decoding allocates nothing once it has grown.
class DecodeBuffer {
 public:
  // Room for `more` bytes after the first `used`, which are kept.
  char* room(std::size_t used, std::size_t more) {
    if (more > capacity_ - used) grow(used, more);
    return bytes_.get();
  }
  // One huge string should not pin its buffer for the rest of the thread.
  void trim() {
    if (capacity_ > (std::size_t{1} << 20)) {
      bytes_.reset();
      capacity_ = 0;
    }
  }

 private:
  void grow(std::size_t used, std::size_t more) {
    std::size_t capacity = std::max({used + more, capacity_ * 2, std::size_t{1024}});
    std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (used) std::memcpy(grown.get(), bytes_.get(), used);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

DecodeBuffer& decode_buffer() {
  thread_local DecodeBuffer buffer;
  return buffer;
}

// Members and elements of the containers being read, kept across calls so that a small
// message costs no allocation beyond its own values. Each container uses the top of the
// stacks from the size it found on entry.
struct Scratch {
  std::vector<Json> values;
  std::vector<std::string> keys;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// Gives back the scratch entries of one container, whatever way it ends.
struct ScratchMark {
  std::vector<Json>& values;
  std::vector<std::string>& keys;
  std::size_t value_base;
  std::size_t key_base;
  ~ScratchMark() {
    values.resize(value_base);
    keys.resize(key_base);
  }
  // Frees the values gathered here, for a container that gives up on running out of memory.
  void release() noexcept {
    for (std::size_t i = value_base; i < values.size(); ++i) json_release(values[i]);
  }
};

// One huge message should not pin its scratch memory for the rest of the process.
void trim_scratch() {
  Scratch& s = scratch();
  if (s.values.capacity() > 65536) {
    s.values = {};
    s.keys = {};
  }
}

}  // namespace

std::optional<Json> read_json_text(std::string_view text, int max_depth, std::size_t max_values,
                                   std::size_t* values_read) {
  JsonTextReader reader(text, max_values);
  Json value;
  bool read = false;
  try {
    read = reader.read_value(value, 0, max_depth) && reader.at_end();
  } catch (const std::bad_alloc&) {
    // Each container has freed what it had built on the way out.
  }
  trim_scratch();
  if (!read) {
    json_release(value);
    return std::nullopt;
  }
  if (values_read) *values_read = reader.values_taken();
  return value;
}

bool JsonTextReader::read_literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
  p_ += word.size();
  return true;
}

bool JsonTextReader::read_null() {
  skip_whitespace();
  return take_value() && read_literal("null");
}

bool JsonTextReader::read_bool(bool& out) {
  skip_whitespace();
  if (!take_value()) return false;
  if (read_literal("true")) {
    out = true;
    return true;
  }
  if (read_literal("false")) {
    out = false;
    return true;
  }
  return false;
}

bool JsonTextReader::read_string(std::string& out) {
  skip_whitespace();
  if (p_ >= end_ || *p_ != '"' || !take_value()) return false;
  return scan_string<true>(&out);
}

bool JsonTextReader::decode_key(std::string& out) { return scan_string<true>(&out); }

template <bool Keep>
bool JsonTextReader::scan_string(std::string* out) {
  const char* const first = p_ + 1;
  const char* p = skip_plain(first, end_);
  if (p < end_ && *p == '"') {
    // Plain text, the common case: one copy.
    if constexpr (Keep) assign_exact(*out, first, static_cast<std::size_t>(p - first));
    p_ = p + 1;
    return true;
  }
  if constexpr (Keep) return decode_rest(first, p, *out);
  for (;;) {
    p = skip_plain(p, end_);
    if (p >= end_) return false;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      p_ = p + 1;
      return true;
    }
    if (c == '\\') {
      char ignored[4];
      if (!decode_escape(++p, end_, ignored)) return false;
    } else if (c < 0x20) {
      return false;
    } else if (c >= 0x80) {
      char32_t ignored;
      std::size_t n = decode_utf8(std::string_view(p, static_cast<std::size_t>(end_ - p)), 0, ignored);
      if (n == 0) return false;
      p += n;
    } else {
      ++p;
    }
  }
}

// The string that starts at `first`, whose plain text runs up to `p`, decoded in one pass
// into the thread's buffer and then copied once into `out`, so `out` is allocated once and at
// its size. Plain bytes are copied sixteen at a time, past where they end too (the buffer
// always has room), so a short run between escapes costs one block.
bool JsonTextReader::decode_rest(const char* first, const char* p, std::string& out) {
  // Room kept after the decoded bytes: one block, or an escape or a character, and the rest.
  constexpr std::size_t kRoom = 32;
  DecodeBuffer& buffer = decode_buffer();
  std::size_t used = static_cast<std::size_t>(p - first);
  char* base = buffer.room(0, used + kRoom);
  std::memcpy(base, first, used);
  for (;;) {
    base = buffer.room(used, kRoom);
#if defined(__SSE2__)
    if (end_ - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(base + used), v);
      // Signed comparison: bytes of 0x80 and above count as below 0x20 too.
      __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                     _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
      int mask = _mm_movemask_epi8(special);
      if (mask == 0) {
        p += 16;
        used += 16;
        continue;
      }
      int plain = __builtin_ctz(static_cast<unsigned>(mask));
      p += plain;
      used += static_cast<std::size_t>(plain);
    } else
#endif
    {
      const char* plain_end = skip_plain(p, end_);
      while (plain_end < end_ && *plain_end != '"' && *plain_end != '\\' &&
             static_cast<unsigned char>(*plain_end) >= 0x20 && static_cast<unsigned char>(*plain_end) < 0x80) {
        ++plain_end;
      }
      std::size_t n = static_cast<std::size_t>(plain_end - p);
      base = buffer.room(used, n + kRoom);
      std::memcpy(base + used, p, n);
      used += n;
      p = plain_end;
      if (p >= end_) return false;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      // The common escapes stand for one byte each.
      char simple = end_ - p >= 2 ? kSimpleEscapes[static_cast<unsigned char>(p[1])] : 0;
      if (simple) {
        base[used++] = simple;
        p += 2;
        continue;
      }
      char* w = decode_escape(++p, end_, base + used);
      if (!w) return false;
      used = static_cast<std::size_t>(w - base);
    } else if (c == '"') {
      assign_exact(out, base, used);
      buffer.trim();
      p_ = p + 1;
      return true;
    } else if (c >= 0x80) {
      char32_t ignored;
      std::size_t n = decode_utf8(std::string_view(p, static_cast<std::size_t>(end_ - p)), 0, ignored);
      if (n == 0) return false;
      std::memcpy(base + used, p, n);
      used += n;
      p += n;
    } else {
      return false;
    }
  }
}

bool JsonTextReader::scan_number(const char*& start, bool& integral) {
  const char* p = p_;
  start = p;
  if (p < end_ && *p == '-') ++p;
  if (p >= end_) return false;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (p < end_ && is_digit(*p)) ++p;
  } else {
    return false;
  }
  integral = true;
  if (p < end_ && *p == '.') {
    integral = false;
    if (++p >= end_ || !is_digit(*p)) return false;
    while (p < end_ && is_digit(*p)) ++p;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    integral = false;
    ++p;
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (p >= end_ || !is_digit(*p)) return false;
    while (p < end_ && is_digit(*p)) ++p;
  }
  p_ = p;
  return true;
}

bool JsonTextReader::read_number(Json& out) {
  const char* start;
  bool integral;
  if (!scan_number(start, integral)) return false;
  if (integral) {
    bool negative = *start == '-';
    const char* digits = start + (negative ? 1 : 0);
    std::optional<std::uint64_t> magnitude = parse_decimal(std::string_view(digits, static_cast<std::size_t>(p_ - digits)));
    bool overflow = !magnitude;
    std::uint64_t v = magnitude.value_or(0);
    constexpr std::uint64_t kMinMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (!overflow && !negative) {
      out = Json(v);
      return true;
    }
    // Minus zero has no integer of its own: it reads as the float -0.0 below.
    if (!overflow && v != 0 && v <= kMinMagnitude) {
      std::int64_t signed_value =
          v == kMinMagnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
      out = Json(signed_value);
      return true;
    }
    // Integers beyond 64 bits read as floats, as the JSON library reads them.
  }
  double d = 0;
  if (!finite_double(start, p_, d)) return false;
  out = Json(d);
  return true;
}

bool JsonTextReader::read_any_number(std::optional<std::uint64_t>& out) {
  skip_whitespace();
  if (!take_value()) return false;
  const char* start;
  bool integral;
  if (!scan_number(start, integral)) return false;
  out.reset();
  if (integral && *start != '-') {
    if (std::optional<std::uint64_t> v = parse_decimal(std::string_view(start, static_cast<std::size_t>(p_ - start)))) {
      out = *v;
      return true;
    }
  }
  return number_reads(start, p_, integral);
}

bool JsonTextReader::read_unsigned(std::uint64_t& out) {
  skip_whitespace();
  if (p_ >= end_ || !is_digit(*p_) || !take_value()) return false;
  const char* start;
  bool integral;
  if (!scan_number(start, integral) || !integral) return false;
  std::optional<std::uint64_t> v = parse_decimal(std::string_view(start, static_cast<std::size_t>(p_ - start)));
  if (!v) return false;
  out = *v;
  return true;
}

bool JsonTextReader::read_value(Json& out, int depth, int max_depth) {
  skip_whitespace();
  if (p_ >= end_ || !take_value()) return false;
  switch (*p_) {
    case '{':
      return read_object(out, depth, max_depth);
    case '[':
      return read_array(out, depth, max_depth);
    case '"':
      // Read straight into the value's own string.
      out = Json(Json::value_t::string);
      return scan_string<true>(&out.get_ref<std::string&>());
    case 't':
      if (!read_literal("true")) return false;
      out = true;
      return true;
    case 'f':
      if (!read_literal("false")) return false;
      out = false;
      return true;
    case 'n':
      if (!read_literal("null")) return false;
      out = nullptr;
      return true;
    default:
      return read_number(out);
  }
}

// A container that runs out of memory frees what it has built before it passes the failure
// on, so no value is left to the library's teardown, which needs memory of its own.

bool JsonTextReader::read_array(Json& out, int depth, int max_depth) {
  if (depth + 1 > max_depth) return false;
  ++p_;
  out = Json(Json::value_t::array);
  auto& elements = out.get_ref<Json::array_t&>();
  if (consume(']')) return true;
  // The first elements are gathered apart, so a short array is allocated once and at its
  // size; the rest of a long one is read in place, so its values are never moved one by one.
  constexpr std::size_t kGathered = 16;
  Scratch& s = scratch();
  ScratchMark mark{s.values, s.keys, s.values.size(), s.keys.size()};
  Json element;
  try {
    for (;;) {
      if (elements.empty()) {
        if (!read_value(element, depth + 1, max_depth)) return false;
        s.values.push_back(std::move(element));
        bool more = consume(',');
        if (!more && !consume(']')) return false;
        std::size_t count = s.values.size() - mark.value_base;
        if (more && count < kGathered) continue;
        elements.reserve(more ? 2 * kGathered : count);
        for (std::size_t i = mark.value_base; i < s.values.size(); ++i) elements.push_back(std::move(s.values[i]));
        if (!more) return true;
        continue;
      }
      if (!read_value(elements.emplace_back(), depth + 1, max_depth)) return false;
      if (consume(',')) continue;
      return consume(']');
    }
  } catch (const std::bad_alloc&) {
    json_release(element);
    mark.release();
    json_release(out);
    throw;
  }
}

bool JsonTextReader::read_object(Json& out, int depth, int max_depth) {
  if (depth + 1 > max_depth) return false;
  ++p_;
  Scratch& s = scratch();
  ScratchMark mark{s.values, s.keys, s.values.size(), s.keys.size()};
  Json member;
  try {
    if (!consume('}')) {
      for (;;) {
        skip_whitespace();
        if (p_ >= end_ || *p_ != '"') return false;
        s.keys.emplace_back();
        if (!scan_string<true>(&s.keys.back())) return false;
        if (!consume(':')) return false;
        if (!read_value(member, depth + 1, max_depth)) return false;
        s.values.push_back(std::move(member));
        if (consume(',')) continue;
        if (consume('}')) break;
        return false;
      }
    }
    out = json_object_from_members(std::span(s.keys).subspan(mark.key_base),
                                   std::span(s.values).subspan(mark.value_base));
    return true;
  } catch (const std::bad_alloc&) {
    json_release(member);
    mark.release();
    throw;
  }
}

bool JsonTextReader::skip_value() {
  std::vector<char> open;  // '{' or '[' for each container entered
  for (;;) {
    // A value.
    skip_whitespace();
    if (p_ >= end_ || !take_value()) return false;
    char c = *p_;
    if (c == '{' || c == '[') {
      ++p_;
      open.push_back(c);
      if (consume(c == '{' ? '}' : ']')) {
        open.pop_back();
      } else if (c == '{') {
        skip_whitespace();
        if (p_ >= end_ || *p_ != '"' || !scan_string<false>(nullptr) || !consume(':')) return false;
        continue;
      } else {
        continue;
      }
    } else if (c == '"') {
      if (!scan_string<false>(nullptr)) return false;
    } else if (c == 't') {
      if (!read_literal("true")) return false;
    } else if (c == 'f') {
      if (!read_literal("false")) return false;
    } else if (c == 'n') {
      if (!read_literal("null")) return false;
    } else {
      const char* start;
      bool integral;
      if (!scan_number(start, integral)) return false;
    }
    // What follows a value: the next member or element, or the end of containers.
    for (;;) {
      if (open.empty()) return true;
      char top = open.back();
      if (consume(',')) {
        if (top == '{') {
          skip_whitespace();
          if (p_ >= end_ || *p_ != '"' || !scan_string<false>(nullptr) || !consume(':')) return false;
        }
        break;
      }
      if (consume(top == '{' ? '}' : ']')) {
        open.pop_back();
        continue;
      }
      return false;
    }
  }
}

bool JsonTextReader::skip_value(int depth, int max_depth) {
  skip_whitespace();
  if (p_ >= end_ || !take_value()) return false;
  switch (*p_) {
    case '{':
      if (depth + 1 > max_depth) return false;
      ++p_;
      if (consume('}')) return true;
      for (;;) {
        skip_whitespace();
        if (p_ >= end_ || *p_ != '"' || !scan_string<false>(nullptr) || !consume(':')) return false;
        if (!skip_value(depth + 1, max_depth)) return false;
        if (consume(',')) continue;
        return consume('}');
      }
    case '[':
      if (depth + 1 > max_depth) return false;
      ++p_;
      if (consume(']')) return true;
      for (;;) {
        if (!skip_value(depth + 1, max_depth)) return false;
        if (consume(',')) continue;
        return consume(']');
      }
    case '"':
      return scan_string<false>(nullptr);
    case 't':
      return read_literal("true");
    case 'f':
      return read_literal("false");
    case 'n':
      return read_literal("null");
    default: {
      const char* start;
      bool integral;
      return scan_number(start, integral) && number_reads(start, p_, integral);
    }
  }
}

}  // namespace vellamora
