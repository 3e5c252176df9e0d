#include "support.h"

#include <atomic>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "app.h"
#include "platform/console.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/win32_text.h"

namespace vellamora::testing {
namespace {

// Together with the process id this keeps names apart, both between tests of one run and between
// test programs running side by side.
std::atomic<int> g_test_number{0};

long process_id() {
#if defined(_WIN32)
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

void kill_process(long pid) {
#if defined(_WIN32)
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process) {
    TerminateProcess(process, 1);
    // TerminateProcess returns before the process is gone, and until then its open files could
    // keep the test's folder from being deleted.
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

// A file that does not exist yet reads as empty text, so the log can be queried before the app has
// written anything.
std::string read_text(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The clients that hold the pipe's only free place, and what serves it.
class BusyPipe {
 public:
  // Declared before the streams on purpose: members are destroyed in reverse order, and a stream
  // must not outlive the io_context it belongs to.
  asio::io_context runtime;
  std::vector<platform::PipeStream> clients;
#if defined(_WIN32)
  long app_pid = 0;
#else
  std::unique_ptr<SocketListener> listener;
#endif
};

#if !defined(_WIN32)
SocketListener::SocketListener(const std::string& path, int backlog, unsigned listen_as) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // The peer credentials of a Unix socket are those of whoever called listen().
  uid_t own = ::geteuid();
  // Only listen() runs as the other user; the bind above has already created the socket file as
  // the test's own.
  if (listen_as != own && ::seteuid(listen_as) != 0) ok_ = false;
  ok_ = ok_ && ::listen(fd_, backlog) == 0;
  // If the switch back fails, every later test would run as the wrong user, so the process ends
  // here.
  if (listen_as != own && ::seteuid(own) != 0) std::abort();
}

// Closing leaves the socket's file in place; remove_busy_pipe deletes it.
SocketListener::~SocketListener() { ::close(fd_); }
#endif

void set_env(const std::string& name, const std::string& value) { platform::set_env(name, value); }

void unset_env(const std::string& name) { platform::set_env(name, std::nullopt); }

std::string fake_app_path() {
  std::string path = FAKE_APP_PATH;
#if defined(_WIN32)
  // The build names it by its Unix path; under Wine that folder tree is drive Z:.
  if (!path.empty() && path[0] == '/') {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    // For example, "/build/app" has become "\build\app" above and ends up as "Z:\build\app".
    path = "Z:" + path;
  }
#endif
  return path;
}

void run(const std::function<asio::awaitable<void>()>& body) {
  asio::io_context runtime(1);
  std::exception_ptr failure;
  bool finished = false;
  // A lambda coroutine reads its captures through the lambda object. `body` is a reference that
  // stays valid until this function returns, so they last as long as the task.
  asio::co_spawn(runtime, body(), [&](std::exception_ptr e) {
    failure = e;
    finished = true;
  });
  // A test that waits for a reply that never comes fails instead of hanging.
  runtime.run_for(std::chrono::seconds(60));
  if (!finished) ADD_FAILURE() << "the test's task did not finish within 60 s";
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& ex) {
      ADD_FAILURE() << "the test's task threw: " << ex.what();
    }
  }
}

AppLinkTest::AppLinkTest() = default;
// Defined here and not in the header, where BusyPipe is only declared: destroying the unique_ptr
// needs the complete type.
AppLinkTest::~AppLinkTest() = default;

void AppLinkTest::SetUp() {
  int number = ++g_test_number;
  std::string leaf = "vlm-" + std::to_string(process_id()) + "-" + std::to_string(number);
#if defined(_WIN32)
  folder_ = std::filesystem::temp_directory_path() / leaf;
#else
  // Short, so the socket path fits in a socket address.
  folder_ = std::filesystem::path("/tmp") / leaf;
#endif
  // Process ids are reused, so an earlier run may have left a folder of the same name.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  user_ = "link test " + std::to_string(process_id()) + "-" + std::to_string(number);
  log_path_ = path("app.log");
  set_env("USERNAME", user_);
#if !defined(_WIN32)
  set_env("XDG_RUNTIME_DIR", folder_.string());
#endif
  std::filesystem::create_directories(folder_ / "appdata");
  set_env("APPDATA", path("appdata"));
  set_env("VELLAMORA_FAKE_APP_LOG", log_path_);
  // The environment is shared by all tests of the process, so what an earlier one set through
  // use_scenario or let_command_line_start_app has to go.
  unset_env("VELLAMORA_APP");
  unset_env("VELLAMORA_FAKE_APP_SCENARIO");
}

void AppLinkTest::TearDown() {
  busy_pipe_.reset();
  for (const Json& entry : log()) {
    // The pids come from the log, so this also reaches apps that the command line started by
    // itself.
    if (entry.value("event", "") == "start" && entry.contains("pid")) kill_process(entry["pid"].get<long>());
  }
  std::error_code ec;
  // With an error code this does not throw, so a file that cannot be deleted does not fail the
  // test.
  std::filesystem::remove_all(folder_, ec);
}

std::string AppLinkTest::path(const std::string& name) const { return (folder_ / name).string(); }

void AppLinkTest::use_scenario(const Json& scenario) {
  std::string file = path("scenario.json");
  std::ofstream out(std::filesystem::u8path(file), std::ios::binary);
  out << json_compact(scenario);
  // Closed before the variable names it, so an app started next finds the whole scenario on disk.
  out.close();
  set_env("VELLAMORA_FAKE_APP_SCENARIO", file);
}

void AppLinkTest::start_app(const Json& scenario) {
  use_scenario(scenario);
  // A scenario with "pipe": false or any "pipeDelayMs" may not be listening for a while, or ever,
  // so for those the "start" event is enough.
  bool serves = scenario.value("pipe", true) && !scenario.contains("pipeDelayMs");
  const char* event = serves ? "listening" : "start";
  // An app that ran before may have logged the event already.
  int before = count_events(event);
  std::optional<std::string> failure = platform::start_detached(fake_app_path(), {});
  ASSERT_FALSE(failure.has_value()) << *failure;
  ASSERT_TRUE(wait_for([this, event, before] { return count_events(event) > before; }))
      << "the stand-in app did not start";
}

void AppLinkTest::let_command_line_start_app(const Json& scenario) {
  use_scenario(scenario);
  set_env("VELLAMORA_APP", fake_app_path());
}

void AppLinkTest::make_pipe_busy() {
  busy_pipe_ = std::make_unique<BusyPipe>();
#if defined(_WIN32)
  start_app({{"maxInstances", 1}});
  for (const Json& entry : log()) {
    if (entry.value("event", "") == "start") busy_pipe_->app_pid = entry.value("pid", 0L);
  }
#else
  // A backlog of 0 leaves room for one client, which the connection below takes up.
  busy_pipe_->listener = std::make_unique<SocketListener>(platform::pipe_socket_path(app_pipe_name()), 0, ::geteuid());
  ASSERT_TRUE(busy_pipe_->listener->ok());
#endif
  // The one instance (the one place in the queue) taken, the next client finds the pipe busy.
  platform::PipeOpen held = open_app_pipe(busy_pipe_->runtime.get_executor());
  ASSERT_TRUE(held.stream.has_value()) << "the pipe could not be taken";
  // Kept open for as long as the pipe should be busy; closing it would free the place.
  busy_pipe_->clients.push_back(std::move(*held.stream));
}

void AppLinkTest::remove_busy_pipe() {
  ASSERT_TRUE(busy_pipe_);
#if defined(_WIN32)
  // Copied first, because the reset destroys the object that holds it.
  long pid = busy_pipe_->app_pid;
  busy_pipe_.reset();
  kill_process(pid);
#else
  busy_pipe_.reset();
  // Without this the file would outlive its listener and stand in the way of an app that binds the
  // same path next, as in free_busy_pipe.
  std::filesystem::remove(platform::pipe_socket_path(app_pipe_name()));
#endif
}

void AppLinkTest::free_busy_pipe(const Json& scenario) {
  remove_busy_pipe();
  start_app(scenario);
}

std::vector<Json> AppLinkTest::log() const {
  std::vector<Json> entries;
  std::istringstream lines(read_text(log_path_));
  for (std::string line; std::getline(lines, line);) {
    // The app may be in the middle of writing its last line. Such a fragment does not parse and is
    // skipped, and a later call reads it whole.
    JsonParseOutcome parsed = parse_json(line, kJsonMaxDepth, WideIntegers::AsFloat);
    if (parsed.ok()) entries.push_back(std::move(*parsed.value));
  }
  return entries;
}

std::vector<Json> AppLinkTest::received(int conn) const {
  std::vector<Json> messages;
  for (const Json& entry : log()) {
    if (entry.contains("message") && (conn == 0 || entry.value("conn", 0) == conn)) messages.push_back(entry["message"]);
  }
  return messages;
}

std::vector<std::string> AppLinkTest::received_text(int conn) const {
  std::vector<std::string> texts;
  for (const Json& entry : log()) {
    if (entry.contains("text") && (conn == 0 || entry.value("conn", 0) == conn)) {
      texts.push_back(entry["text"].get<std::string>());
    }
  }
  return texts;
}

int AppLinkTest::background_starts() const {
  int count = 0;
  for (const Json& entry : log()) {
    // start_app passes no arguments, so the apps it starts are not counted.
    if (entry.value("event", "") == "start" && entry["args"] == Json::array({"--background"})) ++count;
  }
  return count;
}

int AppLinkTest::count_events(const std::string& event) const {
  int count = 0;
  for (const Json& entry : log()) {
    if (entry.value("event", "") == event) ++count;
  }
  return count;
}

// Sleeps on the test's thread and does not run any io_context, so work the server still has to do
// must be run before this is called.
bool AppLinkTest::wait_for(const std::function<bool()>& done) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, in case the condition came true during the final sleep.
  return done();
}

}  // namespace vellamora::testing
