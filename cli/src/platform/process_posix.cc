#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/process.h"

namespace vellamora::platform {
namespace {

void report_and_exit(int fd, int code) {
  ssize_t ignored = ::write(fd, &code, sizeof code);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  // Everything the children need is made before the fork: after it only system calls run.
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return system_error_text(errno);

  pid_t child = ::fork();
  if (child < 0) {
    int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return system_error_text(code);
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    // A second fork leaves the app to the system, so no zombie waits on this process.
    pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(report[1], errno);
    if (grandchild > 0) ::_exit(0);
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) report_and_exit(report[1], errno);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    // Connections and files of this process stay with it.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    // An ignored SIGPIPE and a blocked signal mask would survive the exec.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program.c_str(), argv.data());
    report_and_exit(report[1], errno);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int code = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof code)) return system_error_text(code);
  return std::nullopt;
}

}  // namespace vellamora::platform
