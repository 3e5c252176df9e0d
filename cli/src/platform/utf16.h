// UTF-8 and UTF-16 conversions for the Windows interfaces; pure, so tested on every host.
#pragma once

#include <string>
#include <string_view>

namespace vellamora::platform {

// Invalid sequences (lone surrogates) become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// Invalid UTF-8 bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// Whether the bytes are valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace vellamora::platform
