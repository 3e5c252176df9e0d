#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/win32_text.h"

namespace vellamora::platform {
namespace {

void write_handle(DWORD which, std::string_view text) {
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;  // no stream: dropped
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    std::wstring wide = to_wide(text);
    const wchar_t* data = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
      if (!::WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0) return;
      data += written;
      left -= written;
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

void init_process() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void write_stdout(std::string_view text) { write_handle(STD_OUTPUT_HANDLE, text); }
void write_stderr(std::string_view text) { write_handle(STD_ERROR_HANDLE, text); }

bool stderr_is_terminal() {
  DWORD mode = 0;
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!list) return words;
  for (int i = 1; i < count; ++i) words.push_back(from_wide(list[i]));
  ::LocalFree(list);
  return words;
}

std::optional<std::string> get_env(const std::string& name) {
  std::wstring wide_name = to_wide(name);
  // A successful call need not clear the last error, and an empty value reads as 0 characters.
  ::SetLastError(ERROR_SUCCESS);
  DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  ::SetLastError(ERROR_SUCCESS);
  DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(n);
  return from_wide(value);
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
  ::SetEnvironmentVariableW(to_wide(name).c_str(), value ? to_wide(*value).c_str() : nullptr);
}

std::optional<std::string> executable_path() {
  std::wstring buffer(1024, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return from_wide(buffer);
    }
    if (buffer.size() > 65536) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> current_directory() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  DWORD n = ::GetCurrentDirectoryW(size, buffer.data());
  if (n == 0 || n >= size) return std::nullopt;
  buffer.resize(n);
  return from_wide(buffer);
}

std::optional<std::string> read_all_stdin(std::string* error_text) {
  HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string data;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return data;
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(handle, chunk, sizeof chunk, &n, nullptr)) {
      DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return data;
      if (error_text) *error_text = "read failed (error " + std::to_string(code) + ")";
      return std::nullopt;
    }
    if (n == 0) return data;
    data.append(chunk, n);
  }
}

void exit_now(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace vellamora::platform
