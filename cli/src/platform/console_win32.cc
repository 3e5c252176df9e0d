#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

#include <atomic>
#include <cctype>
#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/win32_reads.h"
#include "platform/win32_text.h"

namespace vellamora::platform {
namespace {

thread_local DWORD last_write_failure = 0;

bool failed_write() {
  last_write_failure = ::GetLastError();
  return false;
}

bool write_handle(DWORD which, std::string_view text) {
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;  // no stream: dropped
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    std::wstring wide = to_wide(text);
    const wchar_t* data = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
      if (!::WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0) return failed_write();
      data += written;
      left -= written;
    }
    return true;
  }
  constexpr DWORD kLargest = 1u << 30;
  DWORD largest = kLargest;
  DWORD pause_ms = 1;
  while (!text.empty()) {
    DWORD written = 0;
    DWORD chunk = text.size() > largest ? largest : static_cast<DWORD>(text.size());
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr)) return failed_write();
    if (written == 0) {
      // A pipe in no-wait mode takes nothing of a piece that does not fit (some hosts not even
      // what would fit) and has no event to wait on: smaller pieces, then short pauses.
      if (::GetFileType(handle) != FILE_TYPE_PIPE) return failed_write();
      if (chunk > 1) {
        largest = chunk / 2;
        continue;
      }
      ::Sleep(pause_ms);
      if (pause_ms < 8) pause_ms *= 2;
      continue;
    }
    pause_ms = 1;
    if (largest < kLargest) largest *= 2;
    text.remove_prefix(written);
  }
  return true;
}

// What enable_stderr_escapes changed; written before `mode_changed` is set, and read after
// it is taken back, possibly on the thread of the second Ctrl+C.
HANDLE changed_console = nullptr;
DWORD original_mode = 0;
std::atomic<bool> mode_changed{false};

std::atomic<int> interrupts{0};
std::atomic<int> second_interrupt_code{130};

// Runs on a thread of the system's own; the first press goes on to the runtime's handler.
BOOL WINAPI count_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  if (interrupts.fetch_add(1) >= 1) exit_now(second_interrupt_code.load());
  return FALSE;
}

}  // namespace

void init_process() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool write_stdout(std::string_view text) { return write_handle(STD_OUTPUT_HANDLE, text); }
bool write_stderr(std::string_view text) { return write_handle(STD_ERROR_HANDLE, text); }

std::string last_write_error() { return system_error_text(static_cast<int>(last_write_failure)); }

bool stderr_is_terminal() {
  DWORD mode = 0;
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

bool enable_stderr_escapes() {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (wanted == mode) return true;
  // Consoles older than Windows 10 1511 refuse the flag.
  if (!::SetConsoleMode(handle, wanted)) return false;
  if (!mode_changed.load()) {
    changed_console = handle;
    original_mode = mode;
    mode_changed.store(true);
  }
  return true;
}

void restore_stderr_mode() {
  if (mode_changed.exchange(false)) ::SetConsoleMode(changed_console, original_mode);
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

std::optional<std::string> drive_current_directory(std::string_view drive) {
  if (drive.size() != 2 || drive[1] != ':' || !std::isalpha(static_cast<unsigned char>(drive[0]))) return std::nullopt;
  // The drive alone, made full, is its current folder.
  std::wstring wide = to_wide(drive);
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return from_wide(buffer);
    }
    buffer.resize(n);
  }
  return std::nullopt;
}

Result<std::string, FileError> read_all_stdin(std::size_t max_bytes) {
  HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::string();
  Result<std::string, ReadFailure> data = read_handle_to_end(handle, max_bytes);
  if (data) return std::move(data).value();
  if (data.error().too_large) return FileError{FileErrorKind::TooLarge, "larger than the limit"};
  return FileError{FileErrorKind::Other, "read failed (error " + std::to_string(data.error().error) + ")"};
}

// Everything we print was written whole already, so nothing needs flushing; ending the process
// outright also keeps the runtime's other threads from running on while the C and C++ runtimes
// tear down the objects they use.
void exit_now(int code) {
  restore_stderr_mode();  // the console outlives the process
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::ExitProcess(static_cast<UINT>(code));  // not reached
}

void exit_on_second_interrupt(int code) {
  second_interrupt_code = code;
  interrupts = 0;
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true)) ::SetConsoleCtrlHandler(count_interrupt, TRUE);
}

}  // namespace vellamora::platform
