/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, what they put in place of
 * invalid input, and which byte sequences count as valid UTF-8.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace vellamora::platform {
namespace {

TEST(Utf16, RoundTripsAndReplacesInvalid) {
  std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC";  // a é € 🎬
  std::u16string wide = utf8_to_utf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83C, 0xDFAC}));
  EXPECT_EQ(utf16_to_utf8(wide), text);
  // A lone surrogate has no UTF-8 form, so it becomes U+FFFD, bytes EF BF BD, and its neighbours
  // stay.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'x', 0xD800, u'y'}), "x\xEF\xBF\xBDy");
  EXPECT_EQ(utf8_to_utf16("\xFF"), std::u16string{0xFFFD});
}

TEST(Utf16, ValidUtf8) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
}

}  // namespace
}  // namespace vellamora::platform
