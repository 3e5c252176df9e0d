// wchar_t text of the Win32 interfaces (16 bits there) to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vellamora::platform {

inline std::wstring to_wide(std::string_view text) {
  std::u16string u = utf8_to_utf16(text);
  return std::wstring(u.begin(), u.end());
}

inline std::string from_wide(std::wstring_view text) {
  std::u16string u(text.begin(), text.end());
  return utf16_to_utf8(u);
}

}  // namespace vellamora::platform
