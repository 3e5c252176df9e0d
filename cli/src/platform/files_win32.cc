/*
 * Answers path questions through Win32 handles. Metadata, file identity and the canonical path
 * share open_for_metadata, while read_file opens for reading and leaves the loop to
 * read_handle_to_end. Paths are widened on the way in and system text is narrowed on the way out.
 * Failures of file_info and read_file pass through error_from_code, which pairs a kind with the
 * system's message.
 */
#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/win32_reads.h"
#include "platform/win32_text.h"

namespace vellamora::platform {
namespace {

FileError error_from_code(DWORD code) {
  FileErrorKind kind = FileErrorKind::Other;
  // ERROR_INVALID_NAME belongs here too: a name the system cannot accept names no file. It is also
  // the code used below for a path with a NUL, which is therefore reported as NotFound.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
      code == ERROR_BAD_NETPATH || code == ERROR_INVALID_DRIVE) {
    kind = FileErrorKind::NotFound;
  }
  if (code == ERROR_ACCESS_DENIED) kind = FileErrorKind::AccessDenied;
  return FileError{kind, system_error_text(static_cast<int>(code))};
}

// Opens the path for its metadata only, following links, folders included.
HANDLE open_for_metadata(const std::string& path) {
  std::wstring wide = to_wide(path);
  // An access of 0 asks for neither reading nor writing, which is enough for attributes and the
  // final path. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; without it,
  // folders would fail here.
  return ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string system_error_text(int code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of its own buffer through this argument,
  // hence the cast, and LocalFree must release it. IGNORE_INSERTS leaves marks such as %1 alone,
  // as no arguments are passed for them.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (n > 0 && buffer) {
    // System messages usually end in a line break, which would split the text from the number
    // added after it.
    std::wstring wide(buffer, n);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r')) wide.pop_back();
    message = from_wide(wide);
  }
  if (buffer) ::LocalFree(buffer);
  // A code without a message still gives readable text: "Unknown error (os error N)".
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

Result<FileInfo, FileError> file_info(const std::string& path) {
  // The system would read the text only up to a NUL character and answer for another path.
  if (path.find('\0') != std::string::npos) return error_from_code(ERROR_INVALID_NAME);
  HANDLE handle = open_for_metadata(path);
  if (handle == INVALID_HANDLE_VALUE) return error_from_code(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = ::GetFileInformationByHandle(handle, &info);
  // Saved before CloseHandle, which may change the last error. It has a meaning only when the
  // query failed.
  DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  if (!ok) return error_from_code(code);
  bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // What is neither a folder nor a device counts as a file.
  return FileInfo{folder, !folder && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0};
}

namespace {

// The volume and index that identify a file; false when it cannot be opened.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  if (path.find('\0') != std::string::npos) return false;
  HANDLE handle = open_for_metadata(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BOOL ok = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  return ok != 0;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!file_identity(a, first) || !file_identity(b, second)) return false;
  // The file index is unique only within a volume and comes in two 32-bit halves, so all three
  // numbers must match.
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

Result<std::string, FileError> read_file(const std::string& path, std::size_t max_bytes) {
  // Cut at a NUL character, the text would name another file.
  if (path.find('\0') != std::string::npos) return error_from_code(ERROR_INVALID_NAME);
  std::wstring wide = to_wide(path);
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return error_from_code(::GetLastError());
  std::size_t expected = 0;
  LARGE_INTEGER size;
  // Stays 0 when the size is unknown or zero. That is not an error: the read goes ahead, with the
  // limit passed separately.
  if (::GetFileSizeEx(handle, &size) && size.QuadPart > 0) expected = static_cast<std::size_t>(size.QuadPart);
  // A path may name a pipe, which ends only when its writer closes it.
  Result<std::string, ReadFailure> data = read_handle_to_end(handle, max_bytes, expected);
  ::CloseHandle(handle);
  if (data) return std::move(data).value();
  // Tested before the error code, because passing the limit is no system failure and its text
  // carries no error number.
  if (data.error().too_large) return FileError{FileErrorKind::TooLarge, "larger than the limit"};
  return error_from_code(static_cast<DWORD>(data.error().error));
}

std::optional<std::string> canonical_path(const std::string& path) {
  HANDLE handle = open_for_metadata(path);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring buffer(512, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  // On success the length leaves out the terminator; when the buffer is too small, it is the size
  // needed with the terminator. A path of 600 characters answers 601 here, and the second call
  // gets room for 602.
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  }
  ::CloseHandle(handle);
  // Zero is a failure. The name can also have grown between the two calls, and then there is no
  // result rather than a cut one.
  if (n == 0 || n >= buffer.size()) return std::nullopt;
  buffer.resize(n);
  // The plain form of a verbatim disk or share path reads better in messages and starts the same.
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    // The prefix is 8 characters long, so "\\?\UNC\host\share" becomes "\\host\share".
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.size() >= 6 && buffer.rfind(L"\\\\?\\", 0) == 0 && buffer[5] == L':') {
    // In "\\?\C:\clip" the drive letter is at index 4 and the colon at 5, giving "C:\clip". A
    // volume name such as "\\?\Volume{...}" has no colon there and keeps its prefix, without which
    // it would not be a full path.
    buffer = buffer.substr(4);
  }
  return from_wide(buffer);
}

}  // namespace vellamora::platform
