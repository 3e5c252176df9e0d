// The MCP server under load: `vellamora mcp` driven over its standard input and output, against
// the stand-in app (tests/fake_app). Each part prints its figures, and most print their targets:
//
//   basic       requests per second of sequential tools/list calls and of concurrent
//               get_capabilities calls, then the latency of a ping sent while the concurrent
//               calls wait on an app that takes 1.5 s to answer each: the ping must be answered
//               first, at once, since handling a line never waits for tool work.
//   throughput  tools/list throughput, 20,000 calls pipelined on one connection, of this server
//               and of a server on the official TypeScript SDK that serves the same catalogue
//               (the yardstick in shared/anchors/mcp-sdk-server, installed with npm into a
//               temporary folder; skipped when node or npm is missing). Target: at least 3x.
//   progress    the compress tool with a progress token at 10,000 and 40,000 files, ten
//               progress events and one done event per file: the server's CPU time for each
//               call and their ratio. Target: at most 5 for the four times the files.
//   memory      the compress tool of a 100,000-file job with a progress token next to the command
//               line's `--json` run of the same job, in turn for a few rounds: the peak resident
//               memory of each, and the CPU time of each whole process as wait4 reports it.
//               Targets: at most 1.5x for each.
//   nonblocking 10,000 about calls with the server's standard output a non-blocking pipe read
//               slowly: every one answered, each a whole line.
//   waiting     500, 1,000 and 2,000 validate_contract calls of 1 MiB contracts against an app
//               that never answers: the server's peak memory, which must stay flat.
//   keys        a ping whose params are an object of 65,536 keys that share one hash value
//               (17 MB), next to the same keys changed in one byte so that they do not: the
//               time to the answer of each. Target: the colliding line at most 2x the other.
//   eras        tools/list and the about tool, 20,000 calls each pipelined on one connection, in
//               the legacy era (the initialize handshake first) and in the modern one (revision
//               2026-07-28: no handshake, the version and client capabilities in each request's
//               _meta), a fresh server for each; then the same on the official TypeScript SDK v2's
//               dual-era server (the yardstick in shared/anchors/mcp-sdk-v2-server, installed as
//               the throughput part's). Targets: modern within 1.2x the legacy wall time, and at
//               least 3x the SDK v2 server's speed for each call in each era.
//   bounds      the budget of calls against an app that never answers, the server started by
//               prlimit --as at 2 and at 4 GiB (skipped without prlimit): 10 validate_contract
//               calls of 25 MB contracts waiting behind 32 calls that hold every turn, 32 such
//               calls running, and 1,200,000 small waiting calls. Each call must be refused at
//               once or held as the budget allows, the held ones cancelled unanswered, the server
//               alive. Target: its peak resident memory under 2 GiB.
//   cancels     80,000 waiting calls behind 32 that hold every turn, then a cancel for each and a
//               ping: none of them answered, none reaching the app. Target: the ping answered
//               within 1 s of the last cancel written.
//   pools       33 compress calls of three-second jobs, more than the 8 turns at the app that
//               compress calls take, then a get_capabilities call, whose turn comes from the
//               other tools' pool of 32: every call answered. Target: get_capabilities answered
//               within 50 ms.
//
// Usage: bench_mcp_server [basic] [throughput] [progress[=SMALL,LARGE]] [memory[=FILES]]
//                         [nonblocking] [waiting] [keys] [eras] [bounds] [cancels] [pools]
//                         [SEQUENTIAL CONCURRENT]
// With no part named, all eleven run. SEQUENTIAL and CONCURRENT are the call counts of the basic
// part (default 10000 100). Every part has a time limit, after which its processes are killed
// and the bench ends with an error. Linux only; it is not a test and ctest does not run it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/json_reader.h"
#include "base/limits.h"
#include "job_stream.h"
#include "testing/colliding_keys.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vellamora::Json;

constexpr const char* kUserName = "bench";
constexpr int kPipelinedCalls = 20000;
constexpr std::size_t kReadBytes = 1 << 20;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string grouped(std::size_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// ---------------------------------------------------------------------------------------
// Children, temporary folders and the time limit of each part.

struct Guard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<pid_t> groups;  // each child leads a process group of its own
  std::vector<fs::path> folders;
  std::optional<Clock::time_point> deadline;
  std::string part;
  int limit_seconds = 0;
  bool timed_out = false;
};

Guard& guard() {
  static Guard* g = new Guard;  // never destroyed: the watchdog thread outlives main
  return *g;
}

void kill_children_locked(Guard& g) {
  for (pid_t group : g.groups) ::kill(-group, SIGKILL);
}

// Kills every child once the part's time is up; their pipes then end, and the part fails.
void watchdog() {
  Guard& g = guard();
  std::unique_lock lock(g.mutex);
  for (;;) {
    if (!g.deadline) {
      g.changed.wait(lock);
      continue;
    }
    if (g.changed.wait_until(lock, *g.deadline) == std::cv_status::timeout && g.deadline &&
        Clock::now() >= *g.deadline) {
      g.timed_out = true;
      g.deadline.reset();
      kill_children_locked(g);
    }
  }
}

void begin_part(const std::string& part, int limit_seconds) {
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  g.part = part;
  g.limit_seconds = limit_seconds;
  g.timed_out = false;
  g.deadline = Clock::now() + std::chrono::seconds(limit_seconds);
  g.changed.notify_all();
}

bool timed_out() {
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  return g.timed_out;
}

void end_part() {
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  g.deadline.reset();
  g.changed.notify_all();
}

void remove_folders_locked(Guard& g) {
  for (const fs::path& folder : g.folders) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  g.folders.clear();
}

[[noreturn]] void fail(const std::string& what) {
  Guard& g = guard();
  {
    std::lock_guard lock(g.mutex);
    if (g.timed_out) {
      std::fprintf(stderr, "bench_mcp_server: %s: the time limit of %d s was reached (%s)\n", g.part.c_str(),
                   g.limit_seconds, what.c_str());
    } else {
      std::fprintf(stderr, "bench_mcp_server: %s: %s\n", g.part.c_str(), what.c_str());
    }
    kill_children_locked(g);
    for (pid_t group : g.groups) ::waitpid(group, nullptr, 0);
    remove_folders_locked(g);
  }
  std::fflush(stdout);
  std::_Exit(1);
}

fs::path temporary_folder(const std::string& name) {
  std::string pattern = (fs::temp_directory_path() / ("vellamora-bench-" + name + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp: " + std::string(std::strerror(errno)));
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  g.folders.emplace_back(pattern);
  return pattern;
}

void remove_folder(const fs::path& folder) {
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::erase(g.folders, folder);
}

// Starts `words` in a process group of its own, so a time limit also stops what it starts.
pid_t spawn(const std::vector<std::string>& words, posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  if (g.timed_out) {
    posix_spawnattr_destroy(&attributes);
    return -1;  // nothing new starts once the part's time is up
  }
  pid_t pid = 0;
  int error = posix_spawn(&pid, argv[0], actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "bench_mcp_server: cannot start %s: %s\n", words[0].c_str(), std::strerror(error));
    return -1;
  }
  g.groups.push_back(pid);
  return pid;
}

pid_t spawn_or_fail(const std::vector<std::string>& words, posix_spawn_file_actions_t* actions) {
  pid_t pid = spawn(words, actions);
  if (pid < 0) fail("cannot start " + words[0]);
  return pid;
}

// Waits for the child's end; its exit code, or 128 + the signal.
int reap(pid_t pid, rusage* usage = nullptr) {
  int status = 0;
  rusage ignored{};
  while (::wait4(pid, &status, 0, usage ? usage : &ignored) < 0 && errno == EINTR) {
  }
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  std::erase(g.groups, pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void terminate(pid_t pid) {
  ::kill(-pid, SIGTERM);
  reap(pid);
}

// User and system CPU seconds of a running process.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) fail("cannot read /proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // After the name: state (3rd field) ... utime (14th), stime (15th).
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoull(field);
    if (number == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The peak resident memory of a running process's own address space, in KB; none once it has
// ended.
std::optional<long> read_peak_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return std::nullopt;
}

long peak_kb(pid_t pid) {
  std::optional<long> peak = read_peak_kb(pid);
  if (!peak) fail("no VmHWM in /proc/" + std::to_string(pid) + "/status");
  return *peak;
}

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// A server on our pipes.

class Peer {
 public:
  Peer(const std::vector<std::string>& words, std::string name, const std::string& stderr_path = "/dev/null",
       bool nonblocking_output = false)
      : name_(std::move(name)) {
    int to_peer[2], from_peer[2];
    if (::pipe2(to_peer, O_CLOEXEC) != 0 || ::pipe2(from_peer, O_CLOEXEC) != 0) fail("no pipe");
    // Large pipes on both sides, the same for every server measured.
    ::fcntl(to_peer[1], F_SETPIPE_SZ, 1 << 20);
    ::fcntl(from_peer[1], F_SETPIPE_SZ, 1 << 20);
    if (nonblocking_output) ::fcntl(from_peer[1], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_peer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_peer[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = spawn_or_fail(words, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_peer[0]);
    ::close(from_peer[1]);
    in_ = to_peer[1];
    out_ = from_peer[0];
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }

  pid_t pid() const { return pid_; }

  // False once it stopped reading its input.
  bool try_write(std::string_view text) {
    while (!text.empty()) {
      ssize_t n = ::write(in_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void write(std::string_view text) {
    if (!try_write(text)) fail(name_ + " stopped reading its input");
  }
  void send(const std::string& line) { write(line + "\n"); }

  // The next line, valid until the next call; none once its output ended.
  std::optional<std::string_view> try_read_line() {
    for (;;) {
      if (const void* found = std::memchr(buffer_.data() + scanned_, '\n', buffer_.size() - scanned_)) {
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
        std::string_view line(buffer_.data() + start_, end - start_);
        start_ = scanned_ = end + 1;
        return line;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      scanned_ = buffer_.size();
      const std::size_t old = buffer_.size();
      buffer_.resize(old + kReadBytes);
      ssize_t n = ::read(out_, buffer_.data() + old, kReadBytes);
      buffer_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
    }
  }
  std::string_view read_line() {
    std::optional<std::string_view> line = try_read_line();
    if (!line) fail("the output of " + name_ + " ended");
    return *line;
  }
  Json receive() {
    std::string_view line = read_line();
    std::optional<Json> parsed = vellamora::read_json_text(line);
    if (!parsed) fail(name_ + " wrote a line that is not JSON: " + std::string(line.substr(0, 200)));
    return std::move(*parsed);
  }

  // Ends its input and waits for it to leave; `usage` gets what wait4 reports of it.
  void stop(rusage* usage = nullptr) {
    ::close(in_);
    in_ = -1;
    reap(pid_, usage);
  }

  // Ends its input and gives it `seconds` to leave before it is killed: its exit code (128 +
  // the signal), and whether it had to be killed.
  int stop_within(int seconds, bool* killed) {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    *killed = false;
    const Clock::time_point start = Clock::now();
    for (;;) {
      siginfo_t info{};
      // WNOWAIT leaves it to reap(), which also forgets its process group.
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        break;
      }
      if (seconds_since(start) >= seconds) {
        ::kill(-pid_, SIGKILL);
        *killed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return reap(pid_);
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;
};

void initialize(Peer& server) {
  server.send(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
      R"("clientInfo":{"name":"bench","version":"1.0.0"}}})");
  for (;;) {
    Json answer = server.receive();
    if (answer.contains("id") && answer["id"] == 0) {
      if (!answer.contains("result")) fail("initialize failed: " + answer.dump().substr(0, 300));
      break;
    }
  }
  server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

std::string tool_call(int id, const char* tool) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" +
         tool + "\",\"arguments\":{}}}";
}

// The app's pipe lives in this folder for the children started from here on.
void use_app_folder(const fs::path& folder, const std::string& app) {
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  ::setenv("USERNAME", kUserName, 1);
  ::setenv("VELLAMORA_APP", app.c_str(), 1);
}

pid_t start_fake_app(const std::string& fake_app, const fs::path& scenario, const fs::path& log, int wait_seconds) {
  pid_t app = spawn_or_fail({fake_app, "--scenario=" + scenario.string()}, nullptr);
  const Clock::time_point start = Clock::now();
  while (seconds_since(start) < wait_seconds) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("\"listening\"") != std::string::npos) return app;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  fail("the stand-in app did not serve its pipe within " + std::to_string(wait_seconds) + " s");
}

// ---------------------------------------------------------------------------------------
// nonblocking

// `count` about calls sent at once to a server whose standard output is a non-blocking pipe,
// its answers read a little at a time so that the pipe keeps filling up: every call must get
// its one whole answer.
bool run_nonblocking(const std::string& program, int count) {
  begin_part("nonblocking", 120);
  Peer server({program, "mcp"}, "vellamora mcp", "/dev/null", true);
  std::thread sender([&] {
    std::string calls;
    for (int i = 1; i <= count; ++i) calls += tool_call(i, "about") + "\n";
    server.write(calls);
  });
  std::vector<bool> answered(static_cast<std::size_t>(count) + 1, false);
  int whole = 0, broken = 0;
  const Clock::time_point start = Clock::now();
  for (int lines = 0; lines < count; ++lines) {
    if (lines % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::optional<Json> parsed = vellamora::read_json_text(server.read_line());
    const Json* id = parsed ? vellamora::json_find(*parsed, "id") : nullptr;
    const std::size_t which = id && id->is_number_unsigned() ? id->get<std::size_t>() : 0;
    if (which < 1 || which > static_cast<std::size_t>(count) || answered[which] || !parsed->contains("result")) {
      ++broken;
      continue;
    }
    answered[which] = true;
    ++whole;
  }
  const double elapsed = seconds_since(start);
  sender.join();
  server.stop();
  end_part();
  std::printf("\nabout, %d calls on a non-blocking output pipe read slowly: %d answered whole, %d lines broken or "
              "unasked, in %.2f s\n", count, whole, broken, elapsed);
  return whole == count && broken == 0;
}

// ---------------------------------------------------------------------------------------
// waiting

// Calls of 1 MiB contracts to validate, against an app that takes every connection and never
// answers: the server's peak memory must not grow with the count, since at most 32 calls hold
// connections and the waiting ones hold at most their budget; the rest are refused at once.
bool run_waiting(const std::string& program, const std::string& fake_app) {
  std::printf("\nvalidate_contract calls of 1 MiB contracts waiting on an app that never answers\n");
  begin_part("waiting", 600);
  std::vector<long> peaks;
  for (int count : {500, 1000, 2000}) {
    const fs::path work = temporary_folder("waiting");
    const fs::path log = work / "app.log";
    Json scenario = {{"requests", {{"hello", {{"lines", Json::array({Json{{"waitFor", "never"}}})}}}}}};
    scenario["log"] = log.string();
    const fs::path scenario_path = work / "scenario.json";
    std::ofstream(scenario_path) << scenario.dump();
    use_app_folder(work, fake_app);
    pid_t app = start_fake_app(fake_app, scenario_path, log, 10);
    Peer server({program, "mcp"}, "vellamora mcp");
    initialize(server);
    const std::string contract = R"({"name":"big","video":{"note":")" + std::string(1 << 20, 'x') + R"("}})";
    std::thread sender([&] {
      for (int i = 1; i <= count; ++i) {
        server.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                    R"(,"method":"tools/call","params":{"name":"validate_contract","arguments":{"contract":)" + contract +
                    "}}}");
      }
      server.send(R"({"jsonrpc":"2.0","id":"last","method":"ping"})");
    });
    // The ping is answered once every call before it has been taken in.
    int refused = 0;
    for (;;) {
      Json answer = server.receive();
      if (answer["id"] == "last") break;
      if (answer["result"]["isError"] == true) ++refused;
    }
    sender.join();
    const long peak = peak_kb(server.pid());
    peaks.push_back(peak);
    server.stop();
    kill(app, SIGTERM);
    waitpid(app, nullptr, 0);
    fs::remove_all(work);
    std::printf("  %5d calls: %5d refused at once, server peak %7.1f MB\n", count, refused, peak / 1024.0);
  }
  end_part();
  const double growth = static_cast<double>(peaks.back()) / static_cast<double>(std::max(peaks.front(), 1L));
  std::printf("server peak at 2,000 calls: %.2fx its peak at 500 (flat: %s)\n", growth,
              growth <= 1.25 ? "yes" : "NO");
  return growth <= 1.25;
}

// ---------------------------------------------------------------------------------------
// bounds and cancels: calls held by an app that never answers them

constexpr const char* kRefusal = "Too many calls are waiting for Vellamora. Try again later.";
// Every turn of the pool of the tools other than compress.
constexpr int kHolders = static_cast<int>(vellamora::kMaxOtherToolConnections);
constexpr long kPeakTargetKb = 2L << 20;  // 2 GiB

// The budget of calls as the server keeps it, fed the same lines in the same order: how many it
// holds when none ends. A call is charged its line's bytes (no line feed), its values as a tree
// (containers count, keys do not) and its own state.
struct CallBudget {
  std::size_t left = vellamora::kMaxCallsMemory;
  std::size_t held = 0;
  void offer(std::size_t bytes, std::size_t values) {
    const std::size_t charge = bytes + values * vellamora::kCallBytesPerValue + vellamora::kCallBytesOwn;
    if (charge > left) return;
    left -= charge;
    ++held;
  }
};

// Values of a tool_call line: the message, "2.0", the id, the method, params, the name and
// the arguments {}.
constexpr std::size_t kToolCallValues = 7;

std::string ping_line(const char* id) {
  return std::string(R"({"jsonrpc":"2.0","id":")") + id + R"(","method":"ping"})" "\n";
}

std::string cancel_line(std::size_t id) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(id) + "}}\n";
}

// A validate_contract call of a contract {"a":[[],[],...]}: its head, to which contract_tail()
// is the rest of the line. Three bytes of text are one value of at least a vector's size.
std::string contract_call_head(std::size_t id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"validate_contract","arguments":{"contract":{"a":)";
}
// The message, "2.0", the id, the method, params, the name, the arguments, the contract and "a".
constexpr std::size_t kContractCallValues = 9;

std::string contract_tail(std::size_t arrays) {
  std::string tail;
  tail.reserve(3 * arrays + 8);
  tail += '[';
  for (std::size_t i = 0; i < arrays; ++i) tail += i == 0 ? "[]" : ",[]";
  tail += "]}}}}\n";
  return tail;
}

// The stand-in app for calls that must stay held: it greets every connection, then answers no
// getQueue and no validateContract, and outlives every part.
struct SilentApp {
  fs::path work;
  fs::path log;
  pid_t pid = -1;
};

SilentApp start_silent_app(const std::string& fake_app, const std::string& tag) {
  SilentApp app;
  app.work = temporary_folder(tag);
  app.log = app.work / "app.log";
  const fs::path scenario = app.work / "scenario.json";
  std::ofstream(scenario) << R"({"lifetimeMs":3600000,"log":)" << vellamora::json_compact(Json(app.log.string()))
                          << R"(,"requests":{"getQueue":{"lines":[{"waitFor":"never"}]},)"
                          << R"("validateContract":{"lines":[{"waitFor":"never"}]}}})" << "\n";
  // Its pipe is served before any call, so no call starts an app of its own.
  use_app_folder(app.work, (app.work / "no-such-app").string());
  app.pid = start_fake_app(fake_app, scenario, app.log, 10);
  return app;
}

void stop_silent_app(SilentApp& app) {
  terminate(app.pid);
  remove_folder(app.work);
}

// Requests of this type the app was sent. The log holds each message as a value and as escaped
// text, so the unescaped pair is found once per request.
std::size_t requests_logged(const fs::path& log, std::string_view type) {
  const std::string pair = "\"type\":\"" + std::string(type) + "\"";
  std::ifstream in(log);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(pair) != std::string::npos) ++count;
  }
  return count;
}

std::size_t requests_logged(const SilentApp& app, std::string_view type) { return requests_logged(app.log, type); }

// Sends the calls that take every turn, and waits until each has reached the app: every call
// after them waits for a turn.
void hold_every_turn(Peer& server, const SilentApp& app) {
  std::string calls;
  for (int id = 1; id <= kHolders; ++id) calls += tool_call(id, "get_queue") + "\n";
  server.write(calls);
  while (requests_logged(app, "getQueue") < static_cast<std::size_t>(kHolders)) {
    if (timed_out()) fail("the calls that hold every turn did not all reach the app");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool is_refusal(const Json& answer) {
  const Json* result = vellamora::json_find(answer, "result");
  const Json* is_error = result ? vellamora::json_find(*result, "isError") : nullptr;
  const Json* content = result ? vellamora::json_find(*result, "structuredContent") : nullptr;
  const std::string* code = content ? vellamora::json_string_at(*content, "code") : nullptr;
  const std::string* message = content ? vellamora::json_string_at(*content, "message") : nullptr;
  return is_error && *is_error == true && code && *code == "appUnavailable" && message && *message == kRefusal;
}

// The answers to calls of ids 1..N.
struct Answers {
  explicit Answers(std::size_t calls) : answered(calls + 1, 0) {}
  std::vector<std::uint8_t> answered;  // by id
  std::size_t refused = 0;
  std::size_t other = 0;       // answered, but not refused: none of these calls has an answer to get
  std::size_t unreadable = 0;  // the parse error of a line, or a line that is not JSON: a call lost
  std::size_t unasked = 0;     // a second answer, or an id never sent
  std::string first_wrong;
  std::size_t count() const { return refused + other; }
  std::size_t wrong() const { return other + unreadable + unasked; }
};

// Reads answers until the ping `ping` is answered: every line before it has been handled, and
// each refusal is written while its line is. False when the output ended first.
bool read_until_ping(Peer& server, std::string_view ping, Answers& answers) {
  for (;;) {
    std::optional<std::string_view> line = server.try_read_line();
    if (!line) return false;
    std::optional<Json> answer = vellamora::read_json_text(*line);
    const Json* id = answer ? vellamora::json_find(*answer, "id") : nullptr;
    if (id && id->is_string() && id->get_ref<const std::string&>() == ping) return true;
    auto wrong = [&](std::size_t& count) {
      ++count;
      if (answers.first_wrong.empty()) answers.first_wrong = std::string(line->substr(0, 300));
    };
    if (answer && !id && answer->contains("method")) continue;  // a notification
    if (!id || id->is_null()) {
      wrong(answers.unreadable);
      continue;
    }
    const std::size_t which = vellamora::json_is_unsigned_integer(*id) ? id->get<std::size_t>() : 0;
    if (which == 0 || which >= answers.answered.size() || answers.answered[which]) {
      wrong(answers.unasked);
      continue;
    }
    answers.answered[which] = 1;
    if (is_refusal(*answer)) {
      ++answers.refused;
    } else {
      wrong(answers.other);
    }
  }
}

// The server's peak, sampled while it runs, so that a server that dies still leaves the last
// one seen.
class PeakWatch {
 public:
  explicit PeakWatch(pid_t pid)
      : thread_([this, pid](std::stop_token stop) {
          while (!stop.stop_requested()) {
            if (std::optional<long> peak = read_peak_kb(pid)) peak_ = std::max(peak_.load(), *peak);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  // Stops sampling before the process is reaped, and its id can be reused.
  long stop(pid_t pid) {
    if (std::optional<long> peak = read_peak_kb(pid)) peak_ = std::max(peak_.load(), *peak);
    thread_.request_stop();
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<long> peak_{0};
  std::jthread thread_;
};

std::string exit_text(int code) {
  if (code >= 128) return "killed by signal " + std::to_string(code - 128) + " (" + strsignal(code - 128) + ")";
  return "exit code " + std::to_string(code);
}

std::string file_tail(const fs::path& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > bytes) text.erase(0, text.size() - bytes);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

struct BoundsCase {
  const char* label;
  const char* what;
  bool holders;       // the calls wait behind 32 that hold every turn
  std::size_t calls;
  bool contracts;     // validate_contract calls of 25 MB lines, else get_queue calls of {}
  int limit_seconds;
};

constexpr std::size_t kContractLineBytes = 25000000;

bool run_bounds_case(const std::string& program, const std::string& fake_app, const std::string& prlimit,
                     const BoundsCase& c, int address_gib) {
  const std::string limit = "--as=" + std::to_string(static_cast<std::size_t>(address_gib) << 30);
  std::printf("  %s, %s (%d GiB of address space):\n", c.label, limit.c_str(), address_gib);
  std::fflush(stdout);
  begin_part("bounds, " + std::string(c.label) + ", " + std::to_string(address_gib) + " GiB", c.limit_seconds);
  const Clock::time_point start = Clock::now();
  SilentApp app = start_silent_app(fake_app, "bounds");
  const fs::path errors = app.work / "server-stderr.txt";
  Peer server({prlimit, limit, "--", program, "mcp"}, "vellamora mcp", errors.string());
  initialize(server);
  PeakWatch watch(server.pid());
  const int holders = c.holders ? kHolders : 0;
  const std::size_t total = static_cast<std::size_t>(holders) + c.calls;
  CallBudget budget;
  for (int id = 1; id <= holders; ++id) budget.offer(tool_call(id, "get_queue").size(), kToolCallValues);
  if (holders > 0) hold_every_turn(server, app);

  // The contract lines share one tail; the heads are short enough to keep the line at 25 MB.
  const std::size_t arrays = c.contracts ? (kContractLineBytes - contract_call_head(total).size() - 5) / 3 : 0;
  const std::string tail = c.contracts ? contract_tail(arrays) : std::string();
  if (c.contracts && kContractCallValues + arrays > vellamora::kMaxLineValues) fail("the contract has too many values");
  const std::size_t held_before = budget.held;
  for (std::size_t id = static_cast<std::size_t>(holders) + 1; id <= total; ++id) {
    if (c.contracts) {
      budget.offer(contract_call_head(id).size() + tail.size() - 1, kContractCallValues + arrays);
    } else {
      budget.offer(tool_call(static_cast<int>(id), "get_queue").size(), kToolCallValues);
    }
  }
  const std::size_t expected_held = budget.held - held_before;

  std::thread sender([&] {
    std::string chunk;
    bool open = true;
    for (std::size_t id = static_cast<std::size_t>(holders) + 1; id <= total && open; ++id) {
      if (c.contracts) {
        open = server.try_write(contract_call_head(id)) && server.try_write(tail);
        continue;
      }
      (chunk += tool_call(static_cast<int>(id), "get_queue")) += '\n';
      if (chunk.size() >= kReadBytes) {
        open = server.try_write(chunk);
        chunk.clear();
      }
    }
    if (open) server.try_write(chunk + ping_line("taken"));
  });
  Answers answers(total);
  bool alive = read_until_ping(server, "taken", answers);
  sender.join();
  const double taken_seconds = seconds_since(start);

  // The held calls are cancelled, the waiting ones before the holders so that none of them is
  // given a turn; a call neither answered nor held would then go unnoticed but for the budget's
  // count, and a waiting call a cancel missed would reach the app.
  std::vector<std::size_t> held;
  for (std::size_t id = static_cast<std::size_t>(holders) + 1; id <= total; ++id) {
    if (!answers.answered[id]) held.push_back(id);
  }
  const std::size_t held_calls = held.size();
  for (std::size_t id = 1; id <= static_cast<std::size_t>(holders); ++id) {
    if (!answers.answered[id]) held.push_back(id);
  }
  const char* type = c.contracts ? "validateContract" : "getQueue";
  // A running call is held for good once its request has reached the app.
  std::optional<double> sent_on_seconds;
  if (alive && !c.holders && held_calls > 0) {
    const Clock::time_point taken = Clock::now();
    while (seconds_since(taken) < 60 && !timed_out()) {
      if (requests_logged(app, type) >= held_calls) {
        sent_on_seconds = seconds_since(taken);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  Answers late(total);
  if (alive) {
    std::thread canceller([&] {
      std::string cancels;
      for (std::size_t id : held) cancels += cancel_line(id);
      server.try_write(cancels + ping_line("cancelled"));
    });
    alive = read_until_ping(server, "cancelled", late);
    canceller.join();
  }
  if (alive) {
    // Time for a freed turn to reach the app, were anything still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    alive = server.try_write(ping_line("alive")) && read_until_ping(server, "alive", late);
  }
  const std::size_t at_app = requests_logged(app, type) - (c.contracts ? 0 : static_cast<std::size_t>(holders));
  const long peak = watch.stop(server.pid());
  bool killed = false;
  const int code = server.stop_within(15, &killed);
  stop_silent_app(app);
  end_part();

  const bool counted = held_calls == expected_held && answers.wrong() == 0 && late.count() + late.wrong() == 0 &&
                       answers.refused + held_calls == c.calls;
  // Waiting calls never reach the app; running ones have been sent on.
  const bool stayed = c.holders ? at_app == 0 : at_app <= held_calls;
  std::printf("    %s: %s refused at once, %s held (the budget holds %s), %s wrong, in %.1f s\n", c.what,
              grouped(answers.refused).c_str(), grouped(held_calls).c_str(), grouped(expected_held).c_str(),
              grouped(answers.wrong()).c_str(), taken_seconds);
  if (!answers.first_wrong.empty()) std::printf("    first wrong answer: %s\n", answers.first_wrong.c_str());
  if (!c.holders && held_calls > 0) {
    if (sent_on_seconds) {
      std::printf("    the running calls' requests reached the app %.1f s after the last call was taken in\n",
                  *sent_on_seconds);
    } else {
      std::printf("    the running calls' requests had not all reached the app 60 s after the last call was taken "
                  "in\n");
    }
  }
  if (alive) {
    std::printf("    held calls cancelled: %s (%s %s, %d holding turns), %s answered since; %s %s the app\n",
                grouped(held.size()).c_str(), grouped(held_calls).c_str(), c.holders ? "waiting" : "running", holders,
                grouped(late.count() + late.wrong()).c_str(), grouped(at_app).c_str(),
                c.holders ? "waiting calls reached" : "running calls' requests reached");
    if (!late.first_wrong.empty()) std::printf("    first answer after its cancel: %s\n", late.first_wrong.c_str());
    std::printf("    server alive, the ping answered; it left %s%s\n", exit_text(code).c_str(),
                killed ? " when killed 15 s after its input ended" : " once its input ended");
  } else {
    std::printf("    the server DIED: %s; its standard error ends: %s\n", exit_text(code).c_str(),
                file_tail(errors, 400).c_str());
  }
  std::printf("    server peak %.1f MB%s (target under 2 GiB: %s)\n", peak / 1024.0, alive ? "" : ", the last seen",
              peak < kPeakTargetKb ? "met" : "MISSED");
  return alive && counted && stayed;
}

// Against an app that never answers: a few long calls that wait, a few that run, and a flood
// of small ones that mostly find the budget of calls spent; every call is answered or held, and
// the server, held to an address space of 2 or 4 GiB, keeps its peak under 2 GiB.
bool run_bounds(const std::string& program, const std::string& fake_app) {
  std::printf("\ncalls held against an app that never answers them, the server started by prlimit --as; held calls "
              "are cancelled at the end\n");
  const BoundsCase cases[] = {
      {"a", "10 validate_contract calls of 25 MB contracts [[],...] waiting behind 32 holders", true, 10, true, 300},
      {"b", "32 validate_contract calls of 25 MB contracts [[],...] running", false, 32, true, 300},
      {"c", "1,200,000 get_queue calls waiting behind 32 holders", true, 1200000, false, 600},
  };
  std::optional<std::string> prlimit = find_on_path("prlimit");
  bool ok = true;
  for (const BoundsCase& c : cases) {
    for (int gib : {2, 4}) {
      if (!prlimit) {
        std::printf("  %s, --as=%d GiB: skipped, prlimit (util-linux) is not on PATH\n", c.label, gib);
        continue;
      }
      ok = run_bounds_case(program, fake_app, *prlimit, c, gib) && ok;
    }
  }
  return ok;
}

// Waiting calls cancelled in a flood: a cancel takes its call out of the queue by its own
// place, so the ping after the last one is answered at once, and a waiting call a cancel
// missed would be given a turn, and reach the app, once the holders go too.
bool run_cancels(const std::string& program, const std::string& fake_app) {
  constexpr std::size_t kWaiting = 80000;
  begin_part("cancels", 300);
  SilentApp app = start_silent_app(fake_app, "cancels");
  Peer server({program, "mcp"}, "vellamora mcp");
  initialize(server);
  hold_every_turn(server, app);
  const std::size_t total = static_cast<std::size_t>(kHolders) + kWaiting;
  std::thread sender([&] {
    std::string calls;
    for (std::size_t id = static_cast<std::size_t>(kHolders) + 1; id <= total; ++id) {
      (calls += tool_call(static_cast<int>(id), "get_queue")) += '\n';
    }
    server.write(calls + ping_line("taken"));
  });
  Answers before(total);
  if (!read_until_ping(server, "taken", before)) fail("the output of vellamora mcp ended");
  sender.join();

  std::string cancels;
  for (std::size_t id = static_cast<std::size_t>(kHolders) + 1; id <= total; ++id) cancels += cancel_line(id);
  Clock::time_point first_written, last_written;
  std::thread canceller([&] {
    first_written = Clock::now();
    server.write(cancels);
    last_written = Clock::now();
    server.write(ping_line("cancelled"));
  });
  Answers after(total);
  if (!read_until_ping(server, "cancelled", after)) fail("the output of vellamora mcp ended");
  const Clock::time_point answered = Clock::now();
  canceller.join();

  cancels.clear();
  for (std::size_t id = 1; id <= static_cast<std::size_t>(kHolders); ++id) cancels += cancel_line(id);
  server.write(cancels + ping_line("holders"));
  if (!read_until_ping(server, "holders", after)) fail("the output of vellamora mcp ended");
  // Time for a freed turn to reach the app, were anything still waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  server.write(ping_line("alive"));
  if (!read_until_ping(server, "alive", after)) fail("the output of vellamora mcp ended");
  const std::size_t reached = requests_logged(app, "getQueue") - static_cast<std::size_t>(kHolders);
  server.stop();
  stop_silent_app(app);
  end_part();

  const double since_last = std::chrono::duration<double>(answered - last_written).count();
  const double written = std::chrono::duration<double>(last_written - first_written).count();
  std::printf("\n%s get_queue calls waiting behind %d that hold every turn, then a cancel for each and a ping\n",
              grouped(kWaiting).c_str(), kHolders);
  std::printf("  before the cancels: %s answered (none to expect)%s%s\n",
              grouped(before.count() + before.wrong()).c_str(), before.first_wrong.empty() ? "" : ", the first: ",
              before.first_wrong.c_str());
  std::printf("  cancels written in %.3f s; the ping answered %.3f s after the first\n", written,
              std::chrono::duration<double>(answered - first_written).count());
  std::printf("  after the cancels (the holders' too): %s cancelled calls answered, %s waiting calls reached the app"
              "%s%s\n",
              grouped(after.count() + after.wrong()).c_str(), grouped(reached).c_str(),
              after.first_wrong.empty() ? "" : "; the first answer: ", after.first_wrong.c_str());
  std::printf("ping after %s cancels: answered %.1f ms after the last cancel was written (target within 1 s: %s)\n",
              grouped(kWaiting).c_str(), since_last * 1e3, since_last <= 1 ? "met" : "MISSED");
  return before.count() + before.wrong() == 0 && after.count() + after.wrong() == 0 && reached == 0;
}

// ---------------------------------------------------------------------------------------
// keys

// A ping whose params are an object of these keys, each with the value 0.
std::string ping_with_keys(int id, const std::vector<std::string>& keys) {
  std::string line = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"ping\",\"params\":{";
  for (const std::string& key : keys) (line += vellamora::json_compact(Json(key))) += ":0,";
  line.back() = '}';
  return line + "}";
}

// The best of three times from sending the line to its answer.
double seconds_to_answer(Peer& server, const std::string& line, int id) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const Clock::time_point start = Clock::now();
    server.send(line);
    Json answer = server.receive();
    const double elapsed = seconds_since(start);
    if (answer.value("id", Json()) != id || !answer.contains("result")) {
      fail("a wrong answer to the ping: " + answer.dump().substr(0, 300));
    }
    best = std::min(best, elapsed);
  }
  return best;
}

// Keys that all fall in one bucket of a hash table with the library's fixed seed, next to the
// same keys with their first byte changed, which no longer collide: the same bytes to read, the
// same escapes, the same comparisons.
bool run_keys(const std::string& program) {
  constexpr std::size_t kKeys = 65536;
  constexpr std::size_t kKeyLength = 256;
  begin_part("keys", 300);
  const std::vector<std::string> colliding = vellamora::testing::colliding_keys(kKeys, kKeyLength);
  std::vector<std::string> plain = colliding;
  for (std::string& key : plain) key[0] = 'j';
  const std::string hostile = ping_with_keys(1, colliding);
  const std::string control = ping_with_keys(2, plain);
  Peer server({program, "mcp"}, "vellamora mcp");
  const double plain_seconds = seconds_to_answer(server, control, 2);
  const double colliding_seconds = seconds_to_answer(server, hostile, 1);
  server.stop();
  end_part();
  const double ratio = colliding_seconds / std::max(plain_seconds, 1e-6);
  std::printf("\nping with %s keys in its params, lines of %.1f MB, best of 3:\n", grouped(kKeys).c_str(),
              static_cast<double>(hostile.size()) / 1e6);
  std::printf("  %-36s %8.3f s\n", "keys of distinct hash values", plain_seconds);
  std::printf("  %-36s %8.3f s\n", "keys of one hash value", colliding_seconds);
  std::printf("colliding keys: %.2fx the other line's time (target at most 2x: %s)\n", ratio,
              ratio <= 2 ? "met" : "MISSED");
  return ratio <= 2;
}

// ---------------------------------------------------------------------------------------
// basic

bool run_basic(const std::string& program, const std::string& fake_app, int sequential, int concurrent) {
  begin_part("basic", 120);
  const fs::path work = temporary_folder("mcp");
  const fs::path log = work / "app.log";
  // The first calls are answered at once, every later one after 1.5 s.
  Json scenario = *vellamora::parse_json(R"({"requests": {"getCapabilities": [
      {"repeat": 0, "reply": {"type": "capabilities", "cpuThreads": 8}},
      {"lines": [{"delayMs": 1500}, {"type": "capabilities", "cpuThreads": 8}]}]}})", vellamora::kJsonMaxDepth, vellamora::WideIntegers::AsFloat).value;
  scenario["log"] = log.string();
  scenario["requests"]["getCapabilities"][0]["repeat"] = concurrent;
  const fs::path scenario_path = work / "scenario.json";
  std::ofstream(scenario_path) << scenario.dump();
  use_app_folder(work, fake_app);
  pid_t app = start_fake_app(fake_app, scenario_path, log, 10);

  Peer server({program, "mcp"}, "vellamora mcp");
  auto start = Clock::now();
  for (int i = 1; i <= sequential; ++i) {
    server.send("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"tools/list\"}");
    Json answer = server.receive();
    if (answer["id"] != i || answer["result"]["tools"].size() != 23) fail("a wrong tools/list answer");
  }
  double elapsed = seconds_since(start);
  std::printf("tools/list, %d sequential calls: %.0f requests/s (%.1f us each)\n", sequential, sequential / elapsed,
              elapsed * 1e6 / sequential);

  start = Clock::now();
  std::string calls;
  for (int i = 1; i <= concurrent; ++i) calls += tool_call(i, "get_capabilities") + "\n";
  server.write(calls);
  for (int i = 0; i < concurrent; ++i) {
    Json answer = server.receive();
    if (answer["result"]["isError"] != false) fail("a get_capabilities call failed: " + answer.dump());
  }
  elapsed = seconds_since(start);
  std::printf("get_capabilities, %d concurrent calls: %.0f requests/s (all answered in %.1f ms)\n", concurrent,
              concurrent / elapsed, elapsed * 1e3);

  // Every call from here on waits 1.5 s on the app.
  calls.clear();
  for (int i = 1; i <= concurrent; ++i) calls += tool_call(1000 + i, "get_capabilities") + "\n";
  server.write(calls);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the calls reach the app
  start = Clock::now();
  server.send("{\"jsonrpc\":\"2.0\",\"id\":\"ping\",\"method\":\"ping\"}");
  Json first = server.receive();
  elapsed = seconds_since(start);
  std::printf("ping while %d calls wait on a slow app: answered in %.2f ms, %s\n", concurrent, elapsed * 1e3,
              first["id"] == "ping" ? "before every waiting call" : "AFTER a waiting call (it waited)");
  if (first["id"] != "ping") std::printf("first answer: %s\n", first.dump().substr(0, 400).c_str());
  for (int i = 0; i < concurrent; ++i) server.receive();

  server.stop();
  terminate(app);
  remove_folder(work);
  end_part();
  return first["id"] == "ping";
}

// ---------------------------------------------------------------------------------------
// throughput

struct Throughput {
  double wall = 0;
  double cpu = 0;
};

// The two eras a server may speak: the initialize handshake first, or none and the version
// and capabilities in every request.
enum class Era { kLegacy, kModern };
enum class Call { kToolsList, kAbout };

const char* era_name(Era era) { return era == Era::kLegacy ? "legacy" : "modern"; }
const char* call_name(Call call) { return call == Call::kToolsList ? "tools/list" : "about"; }

constexpr const char* kModernMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{}})";

std::string request(Call call, Era era, int id) {
  const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id);
  if (call == Call::kToolsList) {
    if (era == Era::kLegacy) return head + ",\"method\":\"tools/list\"}";
    return head + ",\"method\":\"tools/list\",\"params\":{" + kModernMeta + "}}";
  }
  if (era == Era::kLegacy) return tool_call(id, "about");
  return head + ",\"method\":\"tools/call\",\"params\":{\"name\":\"about\",\"arguments\":{}," + kModernMeta + "}}";
}

// A whole answer. `exact` holds it to what this server and the first SDK's yardstick answer: our
// 23 tools, and in the modern era resultType first and _meta last. A yardstick of another shape
// is only held to what every server of the era must answer: its catalogue may hold more tools
// and its keys come in another order.
void check_answer(std::string_view line, Call call, Era era, bool exact, int calls, const std::string& who) {
  auto wrong = [&](const char* what) {
    std::string shown(line.substr(0, 200));
    if (line.size() > 400) shown += " ... " + std::string(line.substr(line.size() - 200));
    return who + ": " + what + " in a " + era_name(era) + " " + call_name(call) + " answer: " + shown;
  };
  std::optional<Json> answer = vellamora::read_json_text(line);
  if (!answer || !answer->is_object()) fail(wrong("not a JSON object"));
  const Json* id = vellamora::json_find(*answer, "id");
  if (!id || !vellamora::json_is_unsigned_integer(*id) || id->get<std::size_t>() < 1 ||
      id->get<std::size_t>() > static_cast<std::size_t>(calls)) {
    fail(wrong("an id that was not asked"));
  }
  const Json* result = vellamora::json_find(*answer, "result");
  if (!result || !result->is_object() || result->empty()) fail(wrong("no result"));
  if (call == Call::kToolsList) {
    const Json* tools = vellamora::json_find(*result, "tools");
    if (!tools || !tools->is_array() || (exact ? tools->size() != 23 : tools->size() < 23)) {
      fail(wrong("not the catalogue"));
    }
  } else {
    const Json* content = vellamora::json_find(*result, "content");
    const Json* is_error = vellamora::json_find(*result, "isError");
    if (!content || !content->is_array() || content->empty() || !is_error || *is_error != false) {
      fail(wrong("not the about document"));
    }
  }
  const Json* result_type = vellamora::json_find(*result, "resultType");
  if (era == Era::kLegacy) {
    if (result_type) fail(wrong("a resultType"));
    return;
  }
  if (!result_type || *result_type != "complete") fail(wrong("no resultType \"complete\""));
  const Json* meta = vellamora::json_find(*result, "_meta");
  if (!meta || !meta->is_object() || !vellamora::json_find(*meta, "io.modelcontextprotocol/serverInfo")) {
    fail(wrong("no server info in _meta"));
  }
  if (exact && (result->begin().key() != "resultType" || std::prev(result->end()).key() != "_meta")) {
    fail(wrong("resultType not first or _meta not last"));
  }
  if (call == Call::kToolsList) {
    const Json* ttl = vellamora::json_find(*result, "ttlMs");
    const Json* scope = vellamora::json_find(*result, "cacheScope");
    if (!ttl || !ttl->is_number() || !scope || !scope->is_string()) fail(wrong("no ttlMs or cacheScope"));
  }
}

// Pipelined calls, written by a thread of their own while this one reads the answers; each
// answer is only looked at, so reading never sets the pace, and the first and last are read
// whole.
Throughput pipelined_calls(Peer& server, int calls, Call call, Era era, bool exact, const std::string& who) {
  std::string requests;
  for (int i = 1; i <= calls; ++i) (requests += request(call, era, i)) += '\n';
  const std::string_view marker = call == Call::kToolsList ? "\"tools\":[" : "\"content\":[";
  const double cpu_before = cpu_seconds(server.pid());
  const Clock::time_point start = Clock::now();
  std::thread writer([&] { server.write(requests); });
  for (int i = 1; i <= calls; ++i) {
    std::string_view line = server.read_line();
    if (line.find(marker) == std::string_view::npos) {
      fail(who + ": an answer without " + (call == Call::kToolsList ? "tools: " : "content: ") +
           std::string(line.substr(0, 200)));
    }
    if (i == 1 || i == calls) check_answer(line, call, era, exact, calls, who);
  }
  Throughput t{seconds_since(start), cpu_seconds(server.pid()) - cpu_before};
  writer.join();
  return t;
}

void print_throughput(const char* who, const Throughput& t, int calls) {
  std::printf("  %-28s %9.0f calls/s  wall %6.2f s  server CPU %6.2f s (%6.1f us per call)\n", who, calls / t.wall,
              t.wall, t.cpu, t.cpu * 1e6 / calls);
}

// A yardstick server on the official SDK, in a folder of shared/anchors.
struct SdkAnchor {
  const char* folder;
  const char* variable;  // names the folder instead, wherever it is
  const char* who;
  const char* tag;  // of its temporary folder
};

constexpr SdkAnchor kSdkV1{"mcp-sdk-server", "VELLAMORA_SDK_ANCHOR", "SDK server", "sdk"};
constexpr SdkAnchor kSdkV2{"mcp-sdk-v2-server", "VELLAMORA_SDK_V2_ANCHOR", "SDK v2 server", "sdk-v2"};

std::optional<fs::path> find_sdk_anchor(const SdkAnchor& anchor) {
  if (const char* given = std::getenv(anchor.variable)) return fs::path(given);
  for (fs::path at = fs::absolute(VELLAMORA_BINARY_DIR); !at.empty(); at = at.parent_path()) {
    fs::path candidate = at / "shared" / "anchors" / anchor.folder;
    if (fs::exists(candidate / "server.mjs")) return candidate;
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

// The major version of `node --version`, or 0.
int node_major_version(const std::string& node, const fs::path& folder) {
  const fs::path out = folder / "node-version.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = spawn({node, "--version"}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0 || reap(pid) != 0) return 0;
  std::ifstream in(out);
  std::string text;
  std::getline(in, text);
  int major = 0;
  if (text.size() > 1 && text[0] == 'v') std::from_chars(text.data() + 1, text.data() + text.size(), major);
  return major;
}

// The yardstick installed in a temporary folder: the folder, or nothing with the reason printed.
std::optional<fs::path> install_sdk_server(const std::string& node, const SdkAnchor& which) {
  std::optional<fs::path> anchor = find_sdk_anchor(which);
  if (!anchor) {
    std::printf("  %s: skipped, shared/anchors/%s not found (set %s)\n", which.who, which.folder, which.variable);
    return std::nullopt;
  }
  std::optional<std::string> npm = find_on_path("npm");
  if (!npm) {
    std::printf("  %s: skipped, npm is not on PATH\n", which.who);
    return std::nullopt;
  }
  fs::path folder = temporary_folder(which.tag);
  auto skip = [&](const std::string& reason) -> std::optional<fs::path> {
    std::printf("  %s: skipped, %s\n", which.who, reason.c_str());
    remove_folder(folder);
    return std::nullopt;
  };
  if (int major = node_major_version(node, folder); major < 20) {
    return skip("it needs Node 20 or later (node --version gave " + std::to_string(major) + ")");
  }
  std::error_code error;
  for (const char* name : {"package.json", "server.mjs", "catalogue.json", "about.json"}) {
    fs::copy_file(*anchor / name, folder / name, error);
    if (error) return skip("cannot copy " + std::string(name) + ": " + error.message());
  }
  const fs::path log = folder / "npm.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = spawn({*npm, "--prefix", folder.string(), "install", "--no-audit", "--no-fund", "--loglevel=error"},
                    &actions);
  posix_spawn_file_actions_destroy(&actions);
  const int code = pid < 0 ? -1 : reap(pid);
  if (code != 0) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (timed_out()) return skip("npm install did not finish in time");
    return skip("npm install failed (exit " + std::to_string(code) + "): " + text.substr(0, 300));
  }
  return folder;
}

bool run_throughput(const std::string& program) {
  std::printf("\ntools/list, %s calls pipelined on one connection\n", grouped(kPipelinedCalls).c_str());
  begin_part("throughput", 240);
  Throughput ours;
  {
    Peer server({program, "mcp"}, "vellamora mcp");
    initialize(server);
    ours = pipelined_calls(server, kPipelinedCalls, Call::kToolsList, Era::kLegacy, true, "vellamora mcp");
    server.stop();
  }
  print_throughput("vellamora mcp", ours, kPipelinedCalls);
  end_part();

  std::optional<std::string> node = find_on_path("node");
  if (!node) {
    std::printf("  SDK server: skipped, node is not on PATH\n");
    return true;
  }
  begin_part("throughput (SDK install)", 300);
  std::optional<fs::path> folder = install_sdk_server(*node, kSdkV1);
  end_part();
  if (!folder) return true;
  begin_part("throughput (SDK server)", 240);
  Throughput sdk;
  {
    Peer server({*node, (*folder / "server.mjs").string()}, "the SDK server", (*folder / "stderr.txt").string());
    initialize(server);
    sdk = pipelined_calls(server, kPipelinedCalls, Call::kToolsList, Era::kLegacy, true, "the SDK server");
    server.stop();
  }
  end_part();
  remove_folder(*folder);
  print_throughput("SDK server (sdk 1.32.3)", sdk, kPipelinedCalls);
  const double ratio = sdk.wall / ours.wall;
  std::printf("tools/list throughput: %.2fx the SDK server's (target at least 3x: %s); its CPU per call is %.2fx ours\n",
              ratio, ratio >= 3 ? "met" : "MISSED", sdk.cpu / std::max(ours.cpu, 1e-9));
  return true;
}

// ---------------------------------------------------------------------------------------
// eras

struct EraRun {
  Call call;
  Era era;
  Throughput t;
};

constexpr int kEraRounds = 5;

// Each call in each era, the best of a few rounds, every round on a server of its own: the SDK
// pins one era per process, and a fresh process keeps one run's warm caches out of the next.
// A tools/list run of ours lasts a fraction of a second, so one round alone is mostly noise.
std::vector<EraRun> run_four(const std::vector<std::string>& words, const std::string& who, const std::string& errors,
                             bool exact) {
  std::vector<EraRun> runs;
  for (Call call : {Call::kToolsList, Call::kAbout}) {
    for (Era era : {Era::kLegacy, Era::kModern}) runs.push_back({call, era, {}});
  }
  for (int round = 0; round < kEraRounds; ++round) {
    for (EraRun& run : runs) {
      Peer server(words, who, errors);
      if (run.era == Era::kLegacy) initialize(server);
      const Throughput t = pipelined_calls(server, kPipelinedCalls, run.call, run.era, exact, who);
      server.stop();
      if (round == 0 || t.wall < run.t.wall) run.t = t;
    }
  }
  return runs;
}

void print_era_runs(const char* who, const std::vector<EraRun>& runs) {
  for (const EraRun& run : runs) {
    const std::string label = std::string(who) + ", " + era_name(run.era) + " " + call_name(run.call);
    print_throughput(label.c_str(), run.t, kPipelinedCalls);
  }
}

bool run_eras(const std::string& program) {
  std::printf("\ntools/list and about, %s calls pipelined on one connection, legacy (initialize first) and modern "
              "(2026-07-28, no handshake, _meta on every request): best of %d runs, a fresh server process for "
              "each\n",
              grouped(kPipelinedCalls).c_str(), kEraRounds);
  begin_part("eras", 300);
  const std::vector<EraRun> ours = run_four({program, "mcp"}, "vellamora mcp", "/dev/null", true);
  end_part();
  print_era_runs("vellamora", ours);
  for (std::size_t i = 0; i < ours.size(); i += 2) {
    const double ratio = ours[i + 1].t.wall / ours[i].t.wall;
    std::printf("%s: modern wall %.2fx the legacy one (target within 1.2x: %s)\n", call_name(ours[i].call), ratio,
                ratio <= 1.2 ? "met" : "MISSED");
  }

  std::optional<std::string> node = find_on_path("node");
  if (!node) {
    std::printf("  %s: skipped, node is not on PATH\n", kSdkV2.who);
    return true;
  }
  begin_part("eras (SDK v2 install)", 300);
  std::optional<fs::path> folder = install_sdk_server(*node, kSdkV2);
  end_part();
  if (!folder) return true;
  begin_part("eras (SDK v2 server)", 600);
  const std::vector<EraRun> sdk = run_four({*node, (*folder / "server.mjs").string()}, "the SDK v2 server",
                                           (*folder / "stderr.txt").string(), false);
  end_part();
  remove_folder(*folder);
  print_era_runs("SDK v2", sdk);
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const double ratio = sdk[i].t.wall / ours[i].t.wall;
    std::printf("%s, %s: %.2fx the SDK v2 server's speed (target at least 3x: %s); its CPU per call is %.2fx ours\n",
                call_name(ours[i].call), era_name(ours[i].era), ratio, ratio >= 3 ? "met" : "MISSED",
                sdk[i].t.cpu / std::max(ours[i].t.cpu, 1e-9));
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The compress tool against the stand-in app playing one big job.

struct AppWithJob {
  fs::path folder;
  std::string input_folder;
  std::string output_folder;
  std::size_t files = 0;
  pid_t app = -1;
};

// The scenario file holds the expand reply, the compress reply and every event as raw text in
// pieces of about a megabyte, so the app reads it quickly and sends it in large writes.
void write_job_scenario(const fs::path& path, const fs::path& log, const AppWithJob& job) {
  std::ofstream file(path, std::ios::binary);
  file << "{\"log\":" << bench::json_literal(log.string()) << ",\"lifetimeMs\":1800000,\"settings\":"
       << vellamora::json_compact(bench::job_settings()) << ",\"requests\":{\"expand\":{\"lines\":[";
  std::string b;
  bool first = true;
  auto emit = [&] {
    if (b.empty()) return;
    file << (first ? "" : ",") << "{\"raw\":" << bench::json_literal(b) << "}";
    first = false;
    b.clear();
  };
  auto maybe_flush = [&] {
    if (b.size() >= kReadBytes) emit();
    return true;
  };
  b += "{\"type\":\"expanded\",\"files\":[";
  bench::append_file_items(b, job.input_folder, job.files, true, maybe_flush);
  b += "],\"unsupported\":[],\"unreadable\":[]}\n";
  emit();
  file << "]},\"compress\":{\"lines\":[";
  first = true;
  b += "{\"jobId\":\"j\",\"files\":[";
  bench::append_file_items(b, job.input_folder, job.files, false, maybe_flush);
  b += "]}\n";
  bench::append_job_events(b, job.output_folder, job.files, maybe_flush);
  emit();
  file << "]}}}\n";
  if (!file) fail("cannot write the scenario " + path.string());
}

AppWithJob start_app_with_job(const std::string& fake_app, std::size_t files) {
  AppWithJob job;
  job.folder = temporary_folder("job");
  job.input_folder = (job.folder / "in").string();
  job.output_folder = (job.folder / "out").string();
  job.files = files;
  fs::create_directories(job.input_folder);
  fs::create_directories(job.output_folder);
  const fs::path log = job.folder / "app.log";
  const fs::path scenario = job.folder / "scenario.json";
  write_job_scenario(scenario, log, job);
  // The pipe is served before anything connects, so nothing starts an app of its own.
  use_app_folder(job.folder, (job.folder / "no-such-app").string());
  job.app = start_fake_app(fake_app, scenario, log, 120);
  return job;
}

void stop_app(AppWithJob& job) {
  terminate(job.app);
  remove_folder(job.folder);
}

// The report's own check: every file saved.
void check_report(const Json& report, std::size_t files, const std::string& who) {
  const Json* summary = vellamora::json_find(report, "summary");
  const Json* saved = summary ? vellamora::json_find(*summary, "saved") : nullptr;
  const std::string* status = vellamora::json_string_at(report, "status");
  if (!status || *status != "ok" || !saved || !saved->is_number_unsigned() || saved->get<std::size_t>() != files) {
    fail(who + ": the report does not say that all " + std::to_string(files) + " files were saved: " +
         report.dump().substr(0, 300));
  }
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

struct ToolRun {
  double cpu = 0;  // from the call to its answer
  double wall = 0;
  long peak_kb = 0;
  std::size_t notifications = 0;
  double process_user = 0;  // of the whole process, as wait4 reports it
  double process_system = 0;
};

ToolRun run_compress_tool(const std::string& program, const std::string& fake_app, std::size_t files,
                          bool with_token) {
  AppWithJob job = start_app_with_job(fake_app, files);
  ToolRun run;
  const fs::path errors = job.folder / "server-stderr.txt";
  Peer server({program, "mcp"}, "vellamora mcp", errors.string());
  initialize(server);
  Json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}};
  call["params"]["name"] = "compress";
  call["params"]["arguments"] = {{"inputs", Json::array({job.input_folder})}, {"output", job.output_folder + "/"}};
  if (with_token) call["params"]["_meta"] = {{"progressToken", "bench"}};
  const double cpu_before = cpu_seconds(server.pid());
  const Clock::time_point start = Clock::now();
  server.send(vellamora::json_compact(call));
  std::optional<Json> answer;
  for (;;) {
    std::string_view line = server.read_line();
    if (line.substr(0, 80).find("\"notifications/progress\"") != std::string_view::npos) {
      ++run.notifications;
      continue;
    }
    answer = vellamora::read_json_text(line);
    if (!answer) fail("vellamora mcp wrote a line that is not JSON: " + std::string(line.substr(0, 200)));
    if (answer->contains("id") && (*answer)["id"] == 1) break;
  }
  run.wall = seconds_since(start);
  run.cpu = cpu_seconds(server.pid()) - cpu_before;
  run.peak_kb = peak_kb(server.pid());
  const Json& result = (*answer)["result"];
  if (!result.is_object() || result["isError"] != false) {
    std::ifstream in(errors);
    std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fail("the compress tool failed: " + answer->dump().substr(0, 400) + "; its log: " + logged.substr(0, 400));
  }
  check_report(result["structuredContent"], files, "the compress tool");
  answer.reset();
  rusage usage{};
  server.stop(&usage);
  run.process_user = seconds_of(usage.ru_utime);
  run.process_system = seconds_of(usage.ru_stime);
  stop_app(job);
  if (with_token && run.notifications == 0) fail("no progress notification came");
  return run;
}

bool run_progress(const std::string& program, const std::string& fake_app, std::size_t small, std::size_t large) {
  std::printf("\nthe compress tool with a progress token (%d progress events and one done event per file)\n",
              bench::kEventsPerFile);
  ToolRun runs[2];
  const std::size_t sizes[2] = {small, large};
  for (int i = 0; i < 2; ++i) {
    begin_part("progress, " + grouped(sizes[i]) + " files", 900);
    runs[i] = run_compress_tool(program, fake_app, sizes[i], true);
    end_part();
    std::printf("  %9s files: server CPU %7.2f s, wall %7.2f s, %s notifications, peak %.1f MB\n",
                grouped(sizes[i]).c_str(), runs[i].cpu, runs[i].wall, grouped(runs[i].notifications).c_str(),
                runs[i].peak_kb / 1024.0);
  }
  // Work that grows with the files keeps the ratio near the size ratio; 5 at four times the files.
  const double ratio = runs[1].cpu / std::max(runs[0].cpu, 1e-9);
  const double size_ratio = static_cast<double>(large) / static_cast<double>(small);
  const double target = 1.25 * size_ratio;
  std::printf("compress tool with progress: %s/%s files server CPU ratio %.2f for %.0fx the files (target at most "
              "%.1f: %s)\n",
              grouped(large).c_str(), grouped(small).c_str(), ratio, size_ratio, target,
              ratio <= target ? "met" : "MISSED");
  return true;
}

// ---------------------------------------------------------------------------------------
// memory

// A fresh copy of this program that starts one command and reports its peak, so the peak is the
// command's own: a child's reported peak includes the memory of the process it was started from.
int peak_worker(int argc, char** argv) {
  // --peak-worker STDOUT_FILE STDERR_FILE PROGRAM ARGS...
  std::vector<std::string> words(argv + 4, argv + argc);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) return 2;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  std::printf("peak_kb=%ld exit=%d wall=%.6f user=%.6f system=%.6f\n", usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), seconds_since(start),
              seconds_of(usage.ru_utime), seconds_of(usage.ru_stime));
  return 0;
}

struct CliRun {
  long peak_kb = 0;
  double wall = 0;
  double user = 0;
  double system = 0;
};

CliRun run_cli_json(const std::string& program, const std::string& fake_app, std::size_t files) {
  AppWithJob job = start_app_with_job(fake_app, files);
  const fs::path report = job.folder / "report.json";
  const fs::path errors = job.folder / "stderr.txt";
  const fs::path measurement = job.folder / "peak.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, measurement.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t worker = spawn_or_fail({"/proc/self/exe", "--peak-worker", report.string(), errors.string(), program,
                                job.input_folder, "--output=" + job.output_folder + "/", "--json"},
                               &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (reap(worker) != 0) fail("the worker that starts the command line failed");
  std::ifstream in(measurement);
  std::string line;
  std::getline(in, line);
  CliRun run;
  int exit_code = -1;
  if (std::sscanf(line.c_str(), "peak_kb=%ld exit=%d wall=%lf user=%lf system=%lf", &run.peak_kb, &exit_code,
                  &run.wall, &run.user, &run.system) != 5) {
    fail("the worker printed no measurement");
  }
  std::ifstream report_in(report, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(report_in)), std::istreambuf_iterator<char>());
  std::optional<Json> parsed = vellamora::read_json_text(text);
  if (exit_code != 0 || !parsed) {
    std::ifstream errors_in(errors);
    std::string first;
    std::getline(errors_in, first);
    fail("the command line's --json run ended with " + std::to_string(exit_code) + ": " + first);
  }
  check_report(*parsed, files, "the command line");
  stop_app(job);
  return run;
}

// The two in turn, for a few rounds, so that a machine busy with other work weighs on both alike.
constexpr int kMemoryRounds = 3;

bool run_memory(const std::string& program, const std::string& fake_app, std::size_t files) {
  std::printf("\npeak memory and CPU of one %s-file job (%d progress events and one done event per file), the "
              "compress tool and the command line in turn, %d rounds\n",
              grouped(files).c_str(), bench::kEventsPerFile, kMemoryRounds);
  long tool_peak = 0, cli_peak = 0;
  double tool_cpu = 1e9, cli_cpu = 1e9;
  for (int round = 1; round <= kMemoryRounds; ++round) {
    begin_part("memory, the compress tool", 600);
    const ToolRun tool = run_compress_tool(program, fake_app, files, true);
    end_part();
    const double tool_process = tool.process_user + tool.process_system;
    std::printf("  %d %-37s peak %7.1f MB, process CPU %6.3f s (user %.3f, system %.3f), call wall %6.3f s\n", round,
                "compress tool (with a progress token)", tool.peak_kb / 1024.0, tool_process, tool.process_user,
                tool.process_system, tool.wall);
    begin_part("memory, the command line", 600);
    const CliRun cli = run_cli_json(program, fake_app, files);
    end_part();
    const double cli_process = cli.user + cli.system;
    std::printf("  %d %-37s peak %7.1f MB, process CPU %6.3f s (user %.3f, system %.3f), wall      %6.3f s\n", round,
                "vellamora <folder> --json", cli.peak_kb / 1024.0, cli_process, cli.user, cli.system, cli.wall);
    std::fflush(stdout);
    tool_peak = std::max(tool_peak, tool.peak_kb);
    cli_peak = std::max(cli_peak, cli.peak_kb);
    tool_cpu = std::min(tool_cpu, tool_process);
    cli_cpu = std::min(cli_cpu, cli_process);
  }
  const double ratio = static_cast<double>(tool_peak) / static_cast<double>(std::max(cli_peak, 1L));
  std::printf("compress tool peak memory: %.1f MB, %.2fx the command line's %.1f MB (target at most 1.5x: %s)\n",
              tool_peak / 1024.0, ratio, cli_peak / 1024.0, ratio <= 1.5 ? "met" : "MISSED");
  std::printf("  (the highest of the rounds; the server's peak is its VmHWM once it has answered, the command line's "
              "as wait4 reports it)\n");
  const double cpu_ratio = tool_cpu / std::max(cli_cpu, 1e-6);
  std::printf("compress tool server CPU: %.3f s, %.2fx the command line's %.3f s (target at most 1.5x: %s)\n",
              tool_cpu, cpu_ratio, cli_cpu, cpu_ratio <= 1.5 ? "met" : "MISSED");
  std::printf("  (the lowest of the rounds; both measured alike: user + system time of the whole process, from its "
              "start to its end, as wait4 reports it once it is reaped; the server's also includes its "
              "initialize handshake)\n");
  return true;
}

// ---------------------------------------------------------------------------------------
// pools

constexpr int kPoolJobs = 33;  // more than four rounds of the compress calls' turns
constexpr std::size_t kPoolJobFiles = 4;
constexpr int kPoolJobMs = 3000;
constexpr double kPoolTargetSeconds = 0.05;

// Every compress request takes the next job: accepted, about three seconds of work, then each
// file done and "done". get_capabilities is answered at once.
void write_pool_scenario(const fs::path& path, const fs::path& log, const std::string& input_folder,
                         const std::string& output_folder) {
  Json items = Json::array();
  Json expanded = Json::array();
  for (std::size_t i = 0; i < kPoolJobFiles; ++i) {
    const std::string name = "f" + std::to_string(i + 1) + "." + bench::extension_of(i);
    Json item = {{"id", "f" + std::to_string(i + 1)}, {"path", input_folder + "/" + name},
                 {"mediaType", bench::media_of(i)}};
    items.push_back(item);
    item["relativeDir"] = "";
    expanded.push_back(std::move(item));
  }
  Json jobs = Json::array();
  for (int job = 1; job <= kPoolJobs; ++job) {
    Json lines = Json::array();
    lines.push_back({{"type", "accepted"}, {"jobId", "pool-" + std::to_string(job)}, {"files", items}});
    lines.push_back({{"delayMs", kPoolJobMs}});
    for (std::size_t i = 0; i < kPoolJobFiles; ++i) {
      const std::string name = "f" + std::to_string(i + 1) + "." + bench::extension_of(i);
      lines.push_back({{"type", "file"},
                       {"item",
                        {{"id", "f" + std::to_string(i + 1)},
                         {"status", "done"},
                         {"savedPath", output_folder + "/" + name},
                         {"originalSize", 2000000},
                         {"outputSize", 500000},
                         {"replacedOriginal", false}}}});
    }
    lines.push_back({{"type", "done"}});
    jobs.push_back({{"lines", std::move(lines)}});
  }
  Json scenario = {
      {"log", log.string()},
      {"lifetimeMs", 600000},
      {"settings", bench::job_settings()},
      {"requests",
       {{"expand", {{"reply", {{"type", "expanded"}, {"files", expanded}, {"unsupported", Json::array()},
                               {"unreadable", Json::array()}}}}},
        {"compress", std::move(jobs)},
        {"getCapabilities", {{"reply", {{"type", "capabilities"}, {"cpuThreads", 8}}}}}}}};
  std::ofstream file(path, std::ios::binary);
  file << vellamora::json_compact(scenario) << "\n";
  if (!file) fail("cannot write the scenario " + path.string());
}

// A get_capabilities call of this id, from its writing to its answer; compress answers read on
// the way are kept.
double time_capabilities(Peer& server, const std::string& id, std::vector<Json>& others) {
  const std::string call = R"({"jsonrpc":"2.0","id":")" + id +
                           R"(","method":"tools/call","params":{"name":"get_capabilities","arguments":{}}})";
  const Clock::time_point start = Clock::now();
  server.send(call);
  for (;;) {
    Json answer = server.receive();
    const Json* answered = vellamora::json_find(answer, "id");
    if (answered && answered->is_string() && answered->get_ref<const std::string&>() == id) {
      const double elapsed = seconds_since(start);
      const Json* result = vellamora::json_find(answer, "result");
      const Json* is_error = result ? vellamora::json_find(*result, "isError") : nullptr;
      if (!is_error || *is_error != false) fail("get_capabilities failed: " + answer.dump().substr(0, 400));
      return elapsed;
    }
    if (answer.contains("id")) others.push_back(std::move(answer));
  }
}

// Compress calls hold their connection for a whole job and take turns of their own, 8 at once;
// the other tools' pool of 32 stays free, so a call to one of them is answered at once however
// many jobs run or wait.
bool run_pools(const std::string& program, const std::string& fake_app) {
  begin_part("pools", 180);
  const fs::path folder = temporary_folder("pools");
  const std::string input_folder = (folder / "in").string();
  const std::string output_folder = (folder / "out").string();
  fs::create_directories(input_folder);
  fs::create_directories(output_folder);
  const fs::path log = folder / "app.log";
  const fs::path scenario = folder / "scenario.json";
  write_pool_scenario(scenario, log, input_folder, output_folder);
  // The pipe is served before anything connects, so nothing starts an app of its own.
  use_app_folder(folder, (folder / "no-such-app").string());
  const pid_t app = start_fake_app(fake_app, scenario, log, 10);
  const fs::path errors = folder / "server-stderr.txt";
  Peer server({program, "mcp"}, "vellamora mcp", errors.string());
  initialize(server);

  std::vector<Json> compress_answers;
  const double idle = time_capabilities(server, "idle", compress_answers);

  std::string calls;
  for (int id = 1; id <= kPoolJobs; ++id) {
    Json call = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}};
    call["params"]["name"] = "compress";
    call["params"]["arguments"] = {{"inputs", Json::array({input_folder})}, {"output", output_folder + "/"}};
    (calls += vellamora::json_compact(call)) += '\n';
  }
  const Clock::time_point jobs_written = Clock::now();
  server.write(calls);
  // Every turn taken: the calls after these wait for one.
  const std::size_t turns = vellamora::kMaxCompressConnections;
  while (requests_logged(log, "compress") < turns) {
    if (timed_out()) fail("the first " + std::to_string(turns) + " compress calls did not all reach the app");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double turns_taken = seconds_since(jobs_written);
  // Time for a call past the turns to reach the app, were it let through.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::size_t at_app = requests_logged(log, "compress");
  const double busy = time_capabilities(server, "busy", compress_answers);

  while (compress_answers.size() < static_cast<std::size_t>(kPoolJobs)) {
    Json answer = server.receive();
    if (answer.contains("id")) compress_answers.push_back(std::move(answer));
  }
  const double all_done = seconds_since(jobs_written);

  // Each call answered once, its job whole, each job its own.
  std::vector<bool> answered(static_cast<std::size_t>(kPoolJobs) + 1, false);
  std::vector<std::string> job_ids;
  for (const Json& answer : compress_answers) {
    const Json* id = vellamora::json_find(answer, "id");
    const std::size_t which = id && vellamora::json_is_unsigned_integer(*id) ? id->get<std::size_t>() : 0;
    if (which < 1 || which > static_cast<std::size_t>(kPoolJobs) || answered[which]) {
      fail("an answer to no compress call, or a second one: " + answer.dump().substr(0, 300));
    }
    answered[which] = true;
    const Json* result = vellamora::json_find(answer, "result");
    const Json* is_error = result ? vellamora::json_find(*result, "isError") : nullptr;
    if (!is_error || *is_error != false) {
      fail("compress call " + std::to_string(which) + " failed: " + answer.dump().substr(0, 400) + "; the log: " +
           file_tail(errors, 400));
    }
    const Json& report = (*result)["structuredContent"];
    check_report(report, kPoolJobFiles, "compress call " + std::to_string(which));
    const std::string* job_id = vellamora::json_string_at(report, "jobId");
    if (!job_id) fail("compress call " + std::to_string(which) + " names no job: " + report.dump().substr(0, 300));
    job_ids.push_back(*job_id);
  }
  std::sort(job_ids.begin(), job_ids.end());
  if (std::adjacent_find(job_ids.begin(), job_ids.end()) != job_ids.end()) fail("two compress calls name one job");
  const std::size_t compress_requests = requests_logged(log, "compress");
  server.stop();
  terminate(app);
  remove_folder(folder);
  end_part();

  const int rounds = (kPoolJobs + static_cast<int>(turns) - 1) / static_cast<int>(turns);
  std::printf("\n%d compress calls of %.0f-second jobs (%zu files each), then get_capabilities\n", kPoolJobs,
              kPoolJobMs / 1000.0, kPoolJobFiles);
  std::printf("  %zu compress calls reached the app %.3f s after the calls were written; %zu there when "
              "get_capabilities was written (%zu turns)\n",
              turns, turns_taken, at_app, turns);
  std::printf("  get_capabilities before the jobs: answered in %.2f ms\n", idle * 1e3);
  std::printf("  every call answered: %d compress calls, each its own job and all its files saved, in %.2f s (%d "
              "rounds of at most %zu jobs take at least %.0f s); %zu compress requests reached the app\n",
              kPoolJobs, all_done, rounds, turns, rounds * kPoolJobMs / 1000.0, compress_requests);
  std::printf("get_capabilities with %d compress calls running or waiting: answered in %.2f ms (target within %.0f "
              "ms: %s)\n",
              kPoolJobs, busy * 1e3, kPoolTargetSeconds * 1e3, busy <= kPoolTargetSeconds ? "met" : "MISSED");
  return compress_requests == static_cast<std::size_t>(kPoolJobs);
}

// ---------------------------------------------------------------------------------------

std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

[[noreturn]] void usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [basic] [throughput] [progress[=SMALL,LARGE]] [memory[=FILES]] [nonblocking] [waiting] [keys] "
               "[eras] [bounds] [cancels] [pools] [SEQUENTIAL CONCURRENT]\n",
               self);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc >= 5 && std::strcmp(argv[1], "--peak-worker") == 0) return peak_worker(argc, argv);

  bool basic = false, throughput = false, progress = false, memory = false, nonblocking = false, waiting = false,
       keys = false, eras = false, bounds = false, cancels = false, pools = false;
  std::size_t progress_sizes[2] = {10000, 40000};
  std::size_t memory_files = 100000;
  std::vector<std::size_t> numbers;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "basic") {
      basic = true;
    } else if (word == "throughput") {
      throughput = true;
    } else if (word == "nonblocking") {
      nonblocking = true;
    } else if (word == "waiting") {
      waiting = true;
    } else if (word == "keys") {
      keys = true;
    } else if (word == "eras") {
      eras = true;
    } else if (word == "bounds") {
      bounds = true;
    } else if (word == "cancels") {
      cancels = true;
    } else if (word == "pools") {
      pools = true;
    } else if (word.starts_with("progress")) {
      progress = true;
      if (word != "progress") {
        std::size_t comma = word.find(',');
        if (!word.starts_with("progress=") || comma == std::string_view::npos) usage(argv[0]);
        std::optional<std::size_t> small = parse_count(word.substr(9, comma - 9));
        std::optional<std::size_t> large = parse_count(word.substr(comma + 1));
        if (!small || !large || *large <= *small) usage(argv[0]);
        progress_sizes[0] = *small;
        progress_sizes[1] = *large;
      }
    } else if (word.starts_with("memory")) {
      memory = true;
      if (word != "memory") {
        std::optional<std::size_t> files = word.starts_with("memory=") ? parse_count(word.substr(7)) : std::nullopt;
        if (!files) usage(argv[0]);
        memory_files = *files;
      }
    } else if (std::optional<std::size_t> number = parse_count(word)) {
      numbers.push_back(*number);
    } else {
      usage(argv[0]);
    }
  }
  if (!numbers.empty() && numbers.size() != 2) usage(argv[0]);
  if (!basic && !throughput && !progress && !memory && !nonblocking && !waiting && !keys && !eras && !bounds &&
      !cancels && !pools) {
    basic = throughput = progress = memory = nonblocking = waiting = keys = eras = bounds = cancels = pools = true;
  }
  const int sequential = numbers.empty() ? 10000 : static_cast<int>(numbers[0]);
  const int concurrent = numbers.empty() ? 100 : static_cast<int>(numbers[1]);

  const std::string dir = VELLAMORA_BINARY_DIR;
  const std::string program = dir + "/vellamora";
  const std::string fake_app = dir + "/tests/fake_app/fake_app";
  std::thread(watchdog).detach();

  bool ok = true;
  if (basic) ok = run_basic(program, fake_app, sequential, concurrent) && ok;
  if (throughput) ok = run_throughput(program) && ok;
  if (progress) ok = run_progress(program, fake_app, progress_sizes[0], progress_sizes[1]) && ok;
  if (memory) ok = run_memory(program, fake_app, memory_files) && ok;
  if (nonblocking) ok = run_nonblocking(program, 10000) && ok;
  if (waiting) ok = run_waiting(program, fake_app) && ok;
  if (keys) ok = run_keys(program) && ok;
  if (eras) ok = run_eras(program) && ok;
  if (bounds) ok = run_bounds(program, fake_app) && ok;
  if (cancels) ok = run_cancels(program, fake_app) && ok;
  if (pools) ok = run_pools(program, fake_app) && ok;
  std::fflush(stdout);
  return ok ? 0 : 1;
}
