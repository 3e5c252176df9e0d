#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/shortage.h"

extern char** environ;

namespace vellamora::platform {
namespace {

// Programs started earlier whose exit has not been collected yet. The app outlives us as a
// rule; one that ends early (a failed start) is collected at the next start, without waiting,
// so a long-running server keeps no zombies.
std::mutex started_mutex;
std::vector<pid_t> started;

void collect_ended_children() {
  std::lock_guard<std::mutex> lock(started_mutex);
  std::erase_if(started, [](pid_t pid) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    return done == pid || (done < 0 && errno == ECHILD);
  });
}

// The system is short of processes (or of memory for one) just now.
bool is_passing_shortage(int code) { return code == EAGAIN || code == ENOMEM; }

// One try at starting the program: 0 once it runs, else the system's error code.
int spawn_once(const std::string& program, std::vector<char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int code = ::posix_spawn_file_actions_init(&actions)) return code;
  if (int code = ::posix_spawnattr_init(&attributes)) {
    ::posix_spawn_file_actions_destroy(&actions);
    return code;
  }
  // Standard streams on the null device; connections and files of this process stay with it.
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // A session of its own, and neither our ignored SIGPIPE nor a blocked signal mask.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGCHLD);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Returns once the program runs (or failed to): a failed exec is reported here, by code,
  // without waiting on the child.
  pid_t pid = 0;
  int code = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return code;
  std::lock_guard<std::mutex> lock(started_mutex);
  started.push_back(pid);
  return 0;
}

}  // namespace

std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  collect_ended_children();
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (int code = retry_shortage([&] { return spawn_once(program, argv); }, is_passing_shortage)) {
    return system_error_text(code);
  }
  return std::nullopt;
}

}  // namespace vellamora::platform
