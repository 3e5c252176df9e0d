#include "base/unicode.h"

#include <gtest/gtest.h>

namespace vellamora {
namespace {

TEST(Unicode, TrimsEveryWhiteSpaceCharacter) {
  EXPECT_EQ(trim_unicode(" \t\n FAST \r\x0B\x0C"), "FAST");
  EXPECT_EQ(trim_unicode("\xC2\xA0\xE3\x80\x80x y\xE2\x80\xAF\xC2\x85"), "x y");  // NBSP, U+3000, U+202F, U+0085
  EXPECT_EQ(trim_unicode("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero-width space is not White_Space
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("a\xFF"), "a\xFF");
}

TEST(Unicode, FullLowerCaseMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"Web FAST", "web fast"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                        // ÉTÉ
      {"\xC4\xB0", "i\xCC\x87"},                                        // İ -> i + combining dot
      {"\xC3\x9F", "\xC3\x9F"},                                         // ß stays
      {"SS", "ss"},
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                         // ΟΣ: final sigma
      {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},                         // ΣΟ: not final
      {"\xCE\xA3", "\xCF\x83"},                                         // lone sigma
      {"\xCE\x9F\xCE\xA3 X", "\xCE\xBF\xCF\x82 x"},
      {"\xE2\x84\xAA", "k"},                                            // KELVIN SIGN
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(unicode_lower(given), expected) << given;
}

}  // namespace
}  // namespace vellamora
