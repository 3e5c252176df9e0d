// The MCP server under load: `vellamora mcp` against the stand-in app, driven over its
// standard input and output. Prints the requests per second of 10,000 sequential tools/list
// calls and of 100 concurrent get_capabilities calls, then the latency of a ping sent while 100
// get_capabilities calls wait on an app that takes 1.5 s to answer each: the ping must be
// answered first, at once, since handling a line never waits for tool work. Then how many of
// 10,000 `about` calls are answered, each a whole line, when the server's standard output is a
// non-blocking pipe read slowly (all of them, or the run fails).
//
// Optional arguments: the number of sequential calls and of concurrent ones (default 10000 100).

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/json_reader.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vellamora::Json;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_mcp_server: %s\n", what.c_str());
  std::exit(1);
}

pid_t spawn(const std::vector<std::string>& words, posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) fail("cannot start " + words[0]);
  return pid;
}

// The server with pipes on both standard streams; its standard error goes nowhere.
struct Server {
  pid_t pid = 0;
  FILE* in = nullptr;   // what we write
  FILE* out = nullptr;  // what we read

  explicit Server(const std::string& program, bool nonblocking_output = false) {
    int to_server[2], from_server[2];
    if (pipe(to_server) != 0 || pipe(from_server) != 0) fail("no pipe");
    if (nonblocking_output) fcntl(from_server[1], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, to_server[1]);
    posix_spawn_file_actions_addclose(&actions, from_server[0]);
    pid = spawn({program, "mcp"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(to_server[0]);
    close(from_server[1]);
    in = fdopen(to_server[1], "w");
    out = fdopen(from_server[0], "r");
  }

  void send(const std::string& line) {
    std::fputs(line.c_str(), in);
    std::fputc('\n', in);
  }
  void flush() { std::fflush(in); }
  Json receive() {
    char* line = nullptr;
    size_t size = 0;
    ssize_t n = getline(&line, &size, out);
    if (n <= 0) fail("the server's output ended");
    std::optional<Json> parsed = vellamora::read_json_text(std::string_view(line, static_cast<size_t>(n - 1)));
    std::free(line);
    if (!parsed) fail("the server wrote a line that is not JSON");
    return *parsed;
  }
  void stop() {
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(out);
  }
};

std::string call(int id, const char* tool) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" +
         tool + "\",\"arguments\":{}}}";
}

// `count` about calls sent at once, the answers read a little at a time so that the server's
// non-blocking output keeps filling up. True when every call got its one whole answer.
bool about_calls_on_a_nonblocking_pipe(const std::string& program, int count) {
  Server server(program, true);
  std::thread sender([&] {
    for (int i = 1; i <= count; ++i) server.send(call(i, "about"));
    std::fclose(server.in);
  });
  std::vector<bool> answered(static_cast<size_t>(count) + 1, false);
  int whole = 0, broken = 0;
  char* line = nullptr;
  size_t size = 0;
  auto start = Clock::now();
  for (ssize_t n; (n = getline(&line, &size, server.out)) > 0;) {
    if (whole % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::optional<Json> parsed;
    if (line[n - 1] == '\n') parsed = vellamora::read_json_text(std::string_view(line, static_cast<size_t>(n - 1)));
    const Json* id = parsed ? vellamora::json_find(*parsed, "id") : nullptr;
    size_t which = id && id->is_number_unsigned() ? id->get<size_t>() : 0;
    bool answer = which >= 1 && which <= static_cast<size_t>(count) && vellamora::json_find(*parsed, "result");
    if (!answer || answered[which]) {
      ++broken;
      continue;
    }
    answered[which] = true;
    ++whole;
  }
  double elapsed = seconds_since(start);
  std::free(line);
  sender.join();
  int status = 0;
  waitpid(server.pid, &status, 0);
  std::fclose(server.out);
  std::printf("about, %d calls on a non-blocking output pipe read slowly: %d answered whole, %d lines broken or "
              "unasked, in %.2f s\n", count, whole, broken, elapsed);
  return whole == count && broken == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int sequential = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int concurrent = argc > 2 ? std::atoi(argv[2]) : 100;
  const std::string dir = VELLAMORA_BINARY_DIR;
  const std::string program = dir + "/vellamora";
  const std::string fake_app = dir + "/tests/fake_app/fake_app";

  std::filesystem::path work = std::filesystem::temp_directory_path() / ("vellamora-bench-mcp-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  const std::string log = (work / "app.log").string();
  // The first calls are answered at once, every later one after 1.5 s.
  Json scenario = *vellamora::parse_json(R"({"requests": {"getCapabilities": [
      {"repeat": 0, "reply": {"type": "capabilities", "cpuThreads": 8}},
      {"lines": [{"delayMs": 1500}, {"type": "capabilities", "cpuThreads": 8}]}]}})").value;
  scenario["log"] = log;
  scenario["requests"]["getCapabilities"][0]["repeat"] = concurrent;
  const std::string scenario_path = (work / "scenario.json").string();
  std::ofstream(scenario_path) << scenario.dump();
  setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
  setenv("USERNAME", "bench", 1);
  setenv("VELLAMORA_APP", fake_app.c_str(), 1);


  pid_t app = spawn({fake_app, "--scenario=" + scenario_path}, nullptr);
  for (int i = 0; i < 400; ++i) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("\"listening\"") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  Server server(program);
  auto start = Clock::now();
  for (int i = 1; i <= sequential; ++i) {
    server.send("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"tools/list\"}");
    server.flush();
    Json answer = server.receive();
    if (answer["id"] != i || answer["result"]["tools"].size() != 23) fail("a wrong tools/list answer");
  }
  double elapsed = seconds_since(start);
  std::printf("tools/list, %d sequential calls: %.0f requests/s (%.1f us each)\n", sequential, sequential / elapsed,
              elapsed * 1e6 / sequential);

  start = Clock::now();
  for (int i = 1; i <= concurrent; ++i) server.send(call(i, "get_capabilities"));
  server.flush();
  for (int i = 0; i < concurrent; ++i) {
    Json answer = server.receive();
    if (answer["result"]["isError"] != false) fail("a get_capabilities call failed: " + answer.dump());
  }
  elapsed = seconds_since(start);
  std::printf("get_capabilities, %d concurrent calls: %.0f requests/s (all answered in %.1f ms)\n", concurrent,
              concurrent / elapsed, elapsed * 1e3);

  // Every call from here on waits 1.5 s on the app.
  for (int i = 1; i <= concurrent; ++i) server.send(call(1000 + i, "get_capabilities"));
  server.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the calls reach the app
  start = Clock::now();
  server.send("{\"jsonrpc\":\"2.0\",\"id\":\"ping\",\"method\":\"ping\"}");
  server.flush();
  Json first = server.receive();
  elapsed = seconds_since(start);
  std::printf("ping while %d calls wait on a slow app: answered in %.2f ms, %s\n", concurrent, elapsed * 1e3,
              first["id"] == "ping" ? "before every waiting call" : "AFTER a waiting call (it waited)");
  if (first["id"] != "ping") std::printf("first answer: %s\n", first.dump().substr(0, 400).c_str());
  for (int i = 0; i < concurrent; ++i) server.receive();

  server.stop();
  kill(app, SIGTERM);
  waitpid(app, nullptr, 0);
  std::filesystem::remove_all(work);
  bool nonblocking_all_answered = about_calls_on_a_nonblocking_pipe(program, 10000);
  return first["id"] == "ping" && nonblocking_all_answered ? 0 : 1;
}
