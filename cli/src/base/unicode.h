// Unicode text rules the preset lookups need: White_Space trimming and full lower-casing.
#pragma once

#include <string>
#include <string_view>

namespace vellamora {

bool is_unicode_white_space(char32_t c);
// Removes every White_Space character at both ends.
std::string_view trim_unicode(std::string_view text);
// The full, language-independent lower-case mapping, with the final sigma rule.
// Bytes that are not valid UTF-8 become U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace vellamora
