// File metadata and whole-file reading, with the system's own error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace vellamora::platform {

enum class FileErrorKind { NotFound, AccessDenied, TooLarge, Other };

struct FileError {
  FileErrorKind kind = FileErrorKind::Other;
  // The system's description, such as "No such file or directory (os error 2)".
  std::string text;
};

struct FileInfo {
  bool is_folder = false;
  bool is_file = false;  // a regular file (neither a folder nor a device or pipe)
};

// Metadata of the path, following links.
Result<FileInfo, FileError> file_info(const std::string& path);

// The path's metadata can be read (following links).
bool exists(const std::string& path);
bool is_folder(const std::string& path);
bool is_file(const std::string& path);

// The whole file as bytes. It is opened for reading only and shared with writers and
// deleters, so its owner may rewrite or replace it meanwhile. More than `max_bytes` bytes is
// a TooLarge error, found without holding more than that.
Result<std::string, FileError> read_file(const std::string& path, std::size_t max_bytes = SIZE_MAX);

// Both paths name one existing file (links followed; on Windows whatever the case of the
// names). False when either cannot be read.
bool same_file(const std::string& a, const std::string& b);

// The path with links resolved, in the system's canonical form; none when it cannot be made.
std::optional<std::string> canonical_path(const std::string& path);

// The system's description of an error number: its message, " (os error N)".
std::string system_error_text(int code);

}  // namespace vellamora::platform
