/*
 * Checks the codec at the edges of what UTF-8 permits: each sequence length, the highest code
 * point, and the malformed forms that must be refused. The conversions are tested in both
 * directions, and single code points are tested without the UTF-16 layer.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vellamora {
namespace {

TEST(Utf8, RoundTripsAndReplacesInvalid) {
  // One character of each length from one to four bytes; the last needs a surrogate pair in
  // UTF-16.
  std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC";  // a é € 🎬
  std::u16string wide = utf8_to_utf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83C, 0xDFAC}));
  EXPECT_EQ(utf16_to_utf8(wide), text);
  // The high surrogate has no low one after it, so it alone is replaced and the y survives.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'x', 0xD800, u'y'}), "x\xEF\xBF\xBDy");
  EXPECT_EQ(utf8_to_utf16("\xFF"), std::u16string{0xFFFD});
}

TEST(Utf8, ValidUtf8) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  // These bytes decode to 0x110000, one past the limit, while F4 8F BF BF further down is exactly
  // U+10FFFF and must pass.
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ascii text that is longer than eight bytes"));
  EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
  EXPECT_TRUE(is_valid_utf8("\xf4\x8f\xbf\xbf"));
  // In order: a byte that cannot lead, a missing continuation at the end, an overlong form, a
  // five-byte lead, a stray continuation after ASCII, and a second byte that is not a
  // continuation.
  const char* bad[] = {"\xff", "abc\xc3", "\xe0\x80\xaf", "\xf8\x88\x80\x80\x80", "0123456789\x80", "\xc3\x28"};
  for (const char* text : bad) EXPECT_FALSE(is_valid_utf8(text)) << text;
}

TEST(Utf8, DecodesAndEncodesOneCodePoint) {
  struct Case {
    const char* bytes;
    std::size_t length;
    char32_t code_point;
  };
  const Case cases[] = {{"A", 1, U'A'},
                        {"\xC3\xA9", 2, 0xE9},
                        {"\xE2\x82\xAC", 3, 0x20AC},
                        {"\xF0\x9F\x8E\xAC", 4, 0x1F3AC},
                        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF}};
  for (const Case& c : cases) {
    char32_t decoded = 0;
    EXPECT_EQ(decode_utf8(c.bytes, 0, decoded), c.length) << c.bytes;
    EXPECT_EQ(decoded, c.code_point) << c.bytes;
    std::string encoded;
    append_utf8(encoded, c.code_point);
    EXPECT_EQ(encoded, c.bytes);
  }
  char32_t ignored;
  // C1 BF and E0 9F BF would decode to 0x7F and 0x7FF, each the largest value that fits a shorter
  // form. F5 80 80 80 would give 0x140000.
  const char* bad[] = {"\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80",
                       "\xE2\x82"};
  for (const char* text : bad) EXPECT_EQ(decode_utf8(text, 0, ignored), 0u) << text;
}

}  // namespace
}  // namespace vellamora
