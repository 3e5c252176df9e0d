#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/stdin_lines.h"
#include "platform/win32_reads.h"
#include "platform/win32_text.h"

namespace vellamora::platform {
namespace {

// A console gives text in its own code page to ReadFile; read it as UTF-16 and hand on
// UTF-8 like every other input. Bytes that do not fit the caller's buffer wait for the
// next call.
std::ptrdiff_t read_console(HANDLE handle, char* data, std::size_t size) {
  static std::string pending;
  while (pending.empty()) {
    wchar_t wide[2048];
    DWORD count = 0;
    if (!::ReadConsoleW(handle, wide, static_cast<DWORD>(std::size(wide)), &count, nullptr)) return -1;
    if (count == 0 || wide[0] == 0x1A) return 0;  // Ctrl+Z at the start of a line ends the input
    pending = from_wide(std::wstring_view(wide, count));
  }
  std::size_t n = std::min(size, pending.size());
  std::memcpy(data, pending.data(), n);
  pending.erase(0, n);
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace

std::ptrdiff_t read_stdin_chunk(char* data, std::size_t size) {
  HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;  // no standard input: empty
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return read_console(handle, data, size);
  return read_handle_chunk(handle, data, size);
}

}  // namespace vellamora::platform
