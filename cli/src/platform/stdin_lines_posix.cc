#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/stdin_lines.h"

namespace vellamora::platform {

std::ptrdiff_t read_stdin_chunk(char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Another process may have left the descriptor non-blocking: nothing to read yet is not
      // a failure, so wait for input (or its end) and read again.
      pollfd ready{STDIN_FILENO, POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
      continue;
    }
    if (n < 0) return errno == EBADF ? 0 : -1;  // no standard input at all reads as empty
    return n;
  }
}

}  // namespace vellamora::platform
