// The UTF-8 codec: validity, decoding and encoding of code points, and conversions to and
// from UTF-16 (for the Windows interfaces). Pure, so tested on every host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellamora {

// Invalid sequences (lone surrogates) become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// Invalid UTF-8 bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// Whether the bytes are valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The code point whose UTF-8 sequence starts at text[i]: its length in bytes, or 0 when the
// sequence there is not valid UTF-8 (then `out` is left unspecified).
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& out);
// The same, but an invalid byte reads as U+FFFD of length 1, so a walk over any bytes always
// moves on.
std::size_t decode_utf8_lossy(std::string_view text, std::size_t i, char32_t& out);
// Appends the UTF-8 form of a code point (U+0000 to U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t c);

}  // namespace vellamora
