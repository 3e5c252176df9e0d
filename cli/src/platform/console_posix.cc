/*
 * Implements the console functions on POSIX calls and Linux's /proc. Both output functions go
 * through write_all, which leaves the error number of a failure in a per-thread variable for
 * last_write_error to describe. The interrupt part shares a counter, an exit code and a saved
 * handler between exit_on_second_interrupt and the signal handler it installs; the handler to be
 * saved must already be in place when that function runs.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/console.h"
#include "platform/files.h"

namespace vellamora::platform {
namespace {

// Kept per thread, so a failed write on another thread cannot replace the reason. A successful
// write does not clear it.
thread_local int last_write_errno = 0;

bool write_failed(int code) {
  last_write_errno = code;
  return false;
}

// A write may take only part of the text: if 4 of 10 bytes go out, the loop carries on with the
// other 6.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EBADF) return true;  // no stream at all: the text is dropped
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A stream left non-blocking by whoever shares it waits as a blocking one would.
      pollfd writable{fd, POLLOUT, 0};
      // Waits without a time limit. If the reader has gone, poll returns as well, and the next
      // write reports the error.
      if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return write_failed(errno);
      continue;
    }
    // A return of 0 sets no errno, so EIO stands in as the reason.
    if (n <= 0) return write_failed(n < 0 ? errno : EIO);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The runtime's own SIGINT handler, which a second Ctrl+C no longer reaches.
void (*forwarded_interrupt)(int) = nullptr;
std::atomic<int> interrupts{0};
int second_interrupt_code = 130;

void count_interrupt(int signal) {
  // fetch_add returns the count before this press: 0 lets the first one through, 1 ends the
  // process. _exit may be called in a signal handler, whereas exit may not.
  if (interrupts.fetch_add(1) >= 1) ::_exit(second_interrupt_code);
  if (forwarded_interrupt) forwarded_interrupt(signal);
}

}  // namespace

void init_process() {
  ::signal(SIGPIPE, SIG_IGN);
  // Must go upwards from 0, because open returns the lowest free descriptor.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free descriptor is this one: the ones below it are open by now.
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
}

bool write_stdout(std::string_view text) { return write_all(STDOUT_FILENO, text); }
bool write_stderr(std::string_view text) { return write_all(STDERR_FILENO, text); }

std::string last_write_error() { return system_error_text(last_write_errno); }

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

// There is no console mode to change here, so restore_stderr_mode has nothing to put back.
bool enable_stderr_escapes() { return true; }
void restore_stderr_mode() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

std::optional<std::string> get_env(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  if (!value) return std::nullopt;
  // Copied at once, since a later change to the environment may invalidate the pointer from
  // getenv.
  return std::string(value);
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::optional<std::string> executable_path() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return std::nullopt;
  // readlink adds no terminating null, so its return value is the only measure of the length.
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

std::optional<std::string> current_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return std::nullopt;
  buffer.resize(::strlen(buffer.c_str()));
  return buffer;
}

std::optional<std::string> drive_current_directory(std::string_view) { return std::nullopt; }

Result<std::string, FileError> read_all_stdin(std::size_t max_bytes) {
  std::string data;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError{FileErrorKind::Other, ::strerror(errno)};
    if (n == 0) return data;
    // data never grows past max_bytes, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, a read of 2 fits and a read of 3 is an error.
    if (static_cast<std::size_t>(n) > max_bytes - data.size()) return FileError{FileErrorKind::TooLarge, "larger than the limit"};
    data.append(chunk, static_cast<std::size_t>(n));
  }
}

void exit_now(int code) {
#if defined(__SANITIZE_ADDRESS__)
  // The process never returns from main, so the sanitizer's own check at exit would not run.
  __lsan_do_leak_check();
#endif
  ::_exit(code);
}

void exit_on_second_interrupt(int code) {
  // Set before the early returns below, so a repeated call still changes the code and restarts the
  // count.
  second_interrupt_code = code;
  interrupts = 0;
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0) return;
  // Only a plain handler can be passed the first press (the runtime's is one).
  if (current.sa_handler == count_interrupt || (current.sa_flags & SA_SIGINFO)) return;
  // SIG_DFL and SIG_IGN are markers, not functions to call; with either, nothing is forwarded and
  // the first press is only counted.
  if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) forwarded_interrupt = current.sa_handler;
  // Starting from a copy keeps the signal mask and flags that the earlier handler was installed
  // with.
  struct sigaction counting = current;
  counting.sa_handler = count_interrupt;
  ::sigaction(SIGINT, &counting, nullptr);
}

}  // namespace vellamora::platform
