/*
 * Asks the kernel about paths with stat, open, read and realpath, and turns errno into a FileError
 * whose wording comes from system_error_text. A path holding a NUL byte is refused by the
 * metadata, comparison and reading functions before the system sees it. No state is kept between
 * calls.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files.h"

namespace vellamora::platform {
namespace {

FileError error_from_errno(int code) {
  FileErrorKind kind = FileErrorKind::Other;
  // ENOTDIR comes when a middle part of the path is no folder, as in "file.txt/x"; nothing can
  // exist there, so it counts as missing.
  if (code == ENOENT || code == ENOTDIR) kind = FileErrorKind::NotFound;
  if (code == EACCES || code == EPERM) kind = FileErrorKind::AccessDenied;
  return FileError{kind, system_error_text(code)};
}

}  // namespace

std::string system_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, which need not be in `buffer`.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

Result<FileInfo, FileError> file_info(const std::string& path) {
  // The system would read the text only up to a NUL byte and answer for another path.
  if (path.find('\0') != std::string::npos) return error_from_errno(EINVAL);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return error_from_errno(errno);
  return FileInfo{S_ISDIR(st.st_mode), S_ISREG(st.st_mode)};
}

bool same_file(const std::string& a, const std::string& b) {
  if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos) return false;
  struct stat first;
  struct stat second;
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  // An inode number is unique only within its device, so both must match. Two hard links to one
  // file compare equal.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Result<std::string, FileError> read_file(const std::string& path, std::size_t max_bytes) {
  // Cut at a NUL byte, the text would name another file.
  if (path.find('\0') != std::string::npos) return error_from_errno(EINVAL);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return error_from_errno(errno);
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // The size only saves regrowth and is capped by the limit; the loop below still reads until
    // the end, as the file may grow or shrink meanwhile.
    data.reserve(std::min(static_cast<std::size_t>(st.st_size), max_bytes));
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is turned into an error before close, which may overwrite it.
      FileError error = error_from_errno(errno);
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    // The subtraction cannot wrap, since data never grows past max_bytes. With a limit of 10 and 8
    // bytes held, 2 more are appended and 3 more are an error.
    if (static_cast<std::size_t>(n) > max_bytes - data.size()) {
      ::close(fd);
      return FileError{FileErrorKind::TooLarge, "larger than the limit"};
    }
    data.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::optional<std::string> canonical_path(const std::string& path) {
  // Given null, realpath allocates the result itself, so it is copied and then freed here.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string result(resolved);
  ::free(resolved);
  return result;
}

}  // namespace vellamora::platform
