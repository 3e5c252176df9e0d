// The MCP server under load: `vellamora mcp` driven over its standard input and output, against
// the stand-in app (tests/fake_app). Each part prints its figures, and the last three print
// their targets:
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
//   memory      the peak resident memory of the server for the compress tool of a 100,000-file
//               job with a progress token next to the command line's `--json` run of the
//               same job. Target: at most 1.5x.
//   nonblocking 10,000 about calls with the server's standard output a non-blocking pipe read
//               slowly: every one answered, each a whole line.
//   waiting     500, 1,000 and 2,000 validate_contract calls of 1 MiB contracts against an app
//               that never answers: the server's peak memory, which must stay flat.
//   keys        a ping whose params are an object of 65,536 keys that share one hash value
//               (17 MB), next to the same keys changed in one byte so that they do not: the
//               time to the answer of each. Target: the colliding line at most 2x the other.
//
// Usage: bench_mcp_server [basic] [throughput] [progress[=SMALL,LARGE]] [memory[=FILES]]
//                         [nonblocking] [waiting] [keys] [SEQUENTIAL CONCURRENT]
// With no part named, all seven run. SEQUENTIAL and CONCURRENT are the call counts of the basic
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
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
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

// The peak resident memory of a running process's own address space, in KB.
long peak_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  fail("no VmHWM in /proc/" + std::to_string(pid) + "/status");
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

  void write(std::string_view text) {
    while (!text.empty()) {
      ssize_t n = ::write(in_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(name_ + " stopped reading its input");
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void send(const std::string& line) { write(line + "\n"); }

  // The next line, valid until the next call.
  std::string_view read_line() {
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
      if (n <= 0) fail("the output of " + name_ + " ended");
    }
  }
  Json receive() {
    std::string_view line = read_line();
    std::optional<Json> parsed = vellamora::read_json_text(line);
    if (!parsed) fail(name_ + " wrote a line that is not JSON: " + std::string(line.substr(0, 200)));
    return std::move(*parsed);
  }

  // Ends its input and waits for it to leave.
  void stop() {
    ::close(in_);
    in_ = -1;
    reap(pid_);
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
      {"lines": [{"delayMs": 1500}, {"type": "capabilities", "cpuThreads": 8}]}]}})").value;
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

// Pipelined tools/list calls, written by a thread of their own while this one reads the
// answers; each answer is only looked at, so reading never sets the pace.
Throughput pipelined_tools_list(Peer& server, int calls) {
  std::string requests;
  for (int i = 1; i <= calls; ++i) {
    requests += "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"tools/list\"}\n";
  }
  const double cpu_before = cpu_seconds(server.pid());
  const Clock::time_point start = Clock::now();
  std::thread writer([&] { server.write(requests); });
  for (int i = 1; i <= calls; ++i) {
    std::string_view line = server.read_line();
    if (line.find("\"tools\":[") == std::string_view::npos) {
      fail("an answer without tools: " + std::string(line.substr(0, 200)));
    }
    if (i == 1 || i == calls) {
      std::optional<Json> answer = vellamora::read_json_text(line);
      if (!answer || (*answer)["result"]["tools"].size() != 23 || !(*answer)["id"].is_number()) {
        fail("a wrong tools/list answer: " + std::string(line.substr(0, 200)));
      }
    }
  }
  Throughput t{seconds_since(start), cpu_seconds(server.pid()) - cpu_before};
  writer.join();
  return t;
}

void print_throughput(const char* who, const Throughput& t, int calls) {
  std::printf("  %-28s %9.0f calls/s  wall %6.2f s  server CPU %6.2f s (%6.1f us per call)\n", who, calls / t.wall,
              t.wall, t.cpu, t.cpu * 1e6 / calls);
}

std::optional<fs::path> find_sdk_anchor() {
  if (const char* given = std::getenv("VELLAMORA_SDK_ANCHOR")) return fs::path(given);
  for (fs::path at = fs::absolute(VELLAMORA_BINARY_DIR); !at.empty(); at = at.parent_path()) {
    fs::path candidate = at / "shared" / "anchors" / "mcp-sdk-server";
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
std::optional<fs::path> install_sdk_server(const std::string& node) {
  std::optional<fs::path> anchor = find_sdk_anchor();
  if (!anchor) {
    std::printf("  SDK server: skipped, shared/anchors/mcp-sdk-server not found (set VELLAMORA_SDK_ANCHOR)\n");
    return std::nullopt;
  }
  std::optional<std::string> npm = find_on_path("npm");
  if (!npm) {
    std::printf("  SDK server: skipped, npm is not on PATH\n");
    return std::nullopt;
  }
  fs::path folder = temporary_folder("sdk");
  auto skip = [&](const std::string& reason) -> std::optional<fs::path> {
    std::printf("  SDK server: skipped, %s\n", reason.c_str());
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
    ours = pipelined_tools_list(server, kPipelinedCalls);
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
  std::optional<fs::path> folder = install_sdk_server(*node);
  end_part();
  if (!folder) return true;
  begin_part("throughput (SDK server)", 240);
  Throughput sdk;
  {
    Peer server({*node, (*folder / "server.mjs").string()}, "the SDK server", (*folder / "stderr.txt").string());
    initialize(server);
    sdk = pipelined_tools_list(server, kPipelinedCalls);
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

struct ToolRun {
  double cpu = 0;
  double wall = 0;
  long peak_kb = 0;
  std::size_t notifications = 0;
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
  server.stop();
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
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("peak_kb=%ld exit=%d wall=%.6f cpu=%.6f\n", usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), seconds_since(start), cpu);
  return 0;
}

struct CliRun {
  long peak_kb = 0;
  double wall = 0;
  double cpu = 0;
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
  if (std::sscanf(line.c_str(), "peak_kb=%ld exit=%d wall=%lf cpu=%lf", &run.peak_kb, &exit_code, &run.wall,
                  &run.cpu) != 4) {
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

bool run_memory(const std::string& program, const std::string& fake_app, std::size_t files) {
  std::printf("\npeak memory of one %s-file job (%d progress events and one done event per file)\n",
              grouped(files).c_str(), bench::kEventsPerFile);
  begin_part("memory, the compress tool", 600);
  ToolRun tool = run_compress_tool(program, fake_app, files, true);
  end_part();
  std::printf("  %-36s peak %7.1f MB, CPU %6.2f s, wall %6.2f s\n", "compress tool (with a progress token)",
              tool.peak_kb / 1024.0, tool.cpu, tool.wall);
  begin_part("memory, the command line", 600);
  CliRun cli = run_cli_json(program, fake_app, files);
  end_part();
  std::printf("  %-36s peak %7.1f MB, CPU %6.2f s, wall %6.2f s\n", "vellamora <folder> --json", cli.peak_kb / 1024.0,
              cli.cpu, cli.wall);
  const double ratio = static_cast<double>(tool.peak_kb) / static_cast<double>(std::max(cli.peak_kb, 1L));
  std::printf("compress tool peak memory: %.2fx the command line's (target at most 1.5x: %s)\n", ratio,
              ratio <= 1.5 ? "met" : "MISSED");
  std::printf("  (the server's peak is its VmHWM once it has answered; the command line's as wait4 reports it)\n");
  return true;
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
               "[SEQUENTIAL CONCURRENT]\n",
               self);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc >= 5 && std::strcmp(argv[1], "--peak-worker") == 0) return peak_worker(argc, argv);

  bool basic = false, throughput = false, progress = false, memory = false, nonblocking = false, waiting = false,
       keys = false;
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
  if (!basic && !throughput && !progress && !memory && !nonblocking && !waiting && !keys) {
    basic = throughput = progress = memory = nonblocking = waiting = keys = true;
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
  std::fflush(stdout);
  return ok ? 0 : 1;
}
