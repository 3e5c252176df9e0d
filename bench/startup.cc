// Start-up cost: runs `vellamora --version` and a minimal C program alternately and prints
// the ratio of their mean wall times. It should stay under 2.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs one program to its end and returns the wall time in microseconds. A program that cannot be
// spawned ends the whole benchmark with exit code 1.
double run_once(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawn takes non-const pointers. These point into the strings of argv, which must stay
  // alive and unchanged until the spawn returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer.
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is the child's standard output, so its text does not mix with the benchmark's
  // result line.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Started after the setup above, so only the spawn and the wait are timed.
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::perror(args[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = VELLAMORA_BINARY_DIR;
  std::vector<std::string> cli = {argc > 1 ? argv[1] : dir + "/vellamora", "--version"};
  std::vector<std::string> baseline = {dir + "/bench/bench_startup_baseline"};
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 300;
  for (int i = 0; i < 20; ++i) run_once(cli), run_once(baseline);  // warm the caches
  double cli_total = 0, base_total = 0;
  // Taking turns spreads any drift in the machine's load over both totals instead of one.
  for (int i = 0; i < rounds; ++i) {
    cli_total += run_once(cli);
    base_total += run_once(baseline);
  }
  double cli_mean = cli_total / rounds, base_mean = base_total / rounds;
  std::printf("vellamora --version: %.1f us   minimal C program: %.1f us   ratio: %.2f (should stay under 2)\n",
              cli_mean, base_mean, cli_mean / base_mean);
  return 0;
}
