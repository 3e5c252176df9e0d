/*
 * Works on UTF-8 text by decoding it to code points, testing or mapping each against sorted
 * tables, and encoding the result again. The tables come from the included unicode_tables.inc,
 * which uses the two structs declared just before it, so that order has to stay. Trimming returns
 * a view into the caller's bytes and allocates only scratch buffers, while lower-casing builds a
 * new string.
 */
#include "base/unicode.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace vellamora {
namespace {

// One row of the lower-casing table. A mapping shorter than three code points is filled up with
// zeros, and rows must ascend by code for the binary search in unicode_lower.
struct LowerEntry {
  char32_t code;
  char32_t mapped[3];
};
struct Range {
  char32_t first;
  char32_t last;
};

#include "unicode_tables.inc"

// Finds the first range that starts after c, so the one before it is the sole candidate. With
// ranges 9-13 and 32-32, c = 20 lands on the second, and 20 <= 13 fails for the first. Ranges must
// be sorted and must not overlap.
template <std::size_t N>
bool in_ranges(const Range (&table)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

// Decodes UTF-8; invalid bytes become U+FFFD.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    i += decode_utf8_lossy(text, i, c);
    out.push_back(c);
  }
  return out;
}

void encode(std::string& out, char32_t c) { append_utf8(out, c); }

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

// Capital sigma at the end of a word: a cased letter (past case-ignorables) before it, none after.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t at) {
  // Looks back from the sigma for the nearest character that is not case-ignorable; reaching the
  // start of the text counts as no cased letter.
  std::size_t i = at;
  bool cased_before = false;
  while (i > 0) {
    char32_t c = text[--i];
    if (is_case_ignorable(c)) continue;
    cased_before = is_cased(c);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t j = at + 1; j < text.size(); ++j) {
    if (is_case_ignorable(text[j])) continue;
    return !is_cased(text[j]);
  }
  return true;
}

}  // namespace

bool is_unicode_white_space(char32_t c) { return in_ranges(kWhiteSpace, c); }

std::string_view trim_unicode(std::string_view text) {
  // White_Space characters are all valid UTF-8 of at most 3 bytes; test from each end.
  auto leading = [](std::string_view s) -> std::size_t {
    std::vector<char32_t> one = decode(s.substr(0, std::min<std::size_t>(3, s.size())));
    if (one.empty() || !is_unicode_white_space(one[0])) return 0;
    // Encoding the character again gives the number of bytes it took: 1 for a space, 2 for U+00A0,
    // 3 for U+3000.
    std::string enc;
    encode(enc, one[0]);
    return enc.size();
  };
  while (!text.empty()) {
    std::size_t n = leading(text);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Steps back over at most two continuation bytes to where the last character may start.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string_view last = text.substr(start);
    std::vector<char32_t> cs = decode(last);
    // Requires exactly one valid character, so a stray continuation byte after a letter, which
    // decodes to two entries, ends the trimming and is kept.
    if (cs.size() != 1 || cs[0] == 0xFFFD || !is_unicode_white_space(cs[0])) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::string unicode_lower(std::string_view text) {
  std::vector<char32_t> chars = decode(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    // Sigma is settled before the table lookup because its lower-case form depends on its
    // neighbours, which a table row cannot express.
    if (c == 0x3A3) {
      encode(out, is_final_sigma(chars, i) ? 0x3C2 : 0x3C3);
      continue;
    }
    auto it = std::lower_bound(std::begin(kLower), std::end(kLower), c,
                               [](const LowerEntry& e, char32_t v) { return e.code < v; });
    if (it != std::end(kLower) && it->code == c) {
      // One character can become several: U+0130 yields "i" followed by U+0307. The zeros are
      // padding and are skipped.
      for (char32_t m : it->mapped) {
        if (m) encode(out, m);
      }
    } else {
      encode(out, c);
    }
  }
  return out;
}

}  // namespace vellamora
