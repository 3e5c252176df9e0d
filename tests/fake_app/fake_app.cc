// The stand-in desktop app: serves the app pipe (a named pipe on Windows, the Unix socket
// that stands in for it on Linux) and answers from a scenario file, so that tests can play
// every reply the command line has to cope with. See README.md for the scenario format.
//
// Test equipment: it shares no code with the command line, so a fault in the command line's
// JSON or pipe code cannot hide itself by being on both ends.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Zero point of uptime_ms: "untilMs", "lifetimeMs" and the idle check all count from here, on a
// clock that does not jump when the system time is changed.
const Clock::time_point kStarted = Clock::now();

long long uptime_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kStarted).count();
}

void sleep_ms(long long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What an idle app waits for: no connection open, and nothing happened for a while.
std::atomic<int> g_open_connections{0};
std::atomic<long long> g_last_activity_ms{-1};  // -1: not serving yet, so never idle

void note_activity() { g_last_activity_ms = uptime_ms(); }

// The replace handler writes U+FFFD for invalid UTF-8 inside a string. The default handler would
// throw, and an exception that leaves a connection thread ends the whole process.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// ---------------------------------------------------------------------------------------
// Host specifics: environment, paths, process.

#if defined(_WIN32)
std::wstring widen(const std::string& text) {
  // MultiByteToWideChar fails on a length of zero, so empty text is answered here. Below, the
  // first call only counts the units and the second fills a buffer of that size; no terminator is
  // counted, because the length is passed.
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool get_env(const char* name, std::string& out) {
  std::wstring wide_name = widen(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return false;
  std::wstring value(size, L'\0');
  DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The call without a buffer counts the terminating null, the second one does not: for "fuzz"
  // they give 5 and 4, so the resize drops the null from the value.
  value.resize(n);
  out = narrow(value);
  return true;
}

std::filesystem::path to_path(const std::string& text) { return std::filesystem::path(widen(text)); }
long current_pid() { return static_cast<long>(GetCurrentProcessId()); }
// Ended outright: ExitProcess would run the C++ runtime's teardown while connection threads
// still use what it frees (under Wine a page fault, written to the program's standard error).
[[noreturn]] void quit(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  // Satisfies [[noreturn]] should the call above ever come back.
  ExitProcess(static_cast<UINT>(code));
}
constexpr char kSeparator = '\\';
#else
// False, with `out` untouched, when the variable is not set; one set to nothing gives true and an
// empty string.
bool get_env(const char* name, std::string& out) {
  const char* value = std::getenv(name);
  if (!value) return false;
  out = value;
  return true;
}

std::filesystem::path to_path(const std::string& text) { return std::filesystem::path(text); }
long current_pid() { return static_cast<long>(getpid()); }
// _exit runs no atexit handlers or static destructors, which would tear down the globals while
// detached threads still use them.
[[noreturn]] void quit(int code) { _exit(code); }
constexpr char kSeparator = '/';
#endif

std::string env_or_empty(const char* name) {
  std::string value;
  get_env(name, value);
  return value;
}

// ---------------------------------------------------------------------------------------
// The log that tests read: one compact JSON object per line.

std::mutex g_log_mutex;
// Set in main before another thread starts and not changed afterwards, so log_entry may test it
// without the lock. Empty means no log.
std::string g_log_path;

void log_entry(const Json& entry) {
  if (g_log_path.empty()) return;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // The file is opened for appending and closed again for each entry, so a finished entry is
  // already with the system when quit() ends the process without flushing streams.
  std::string line = compact(entry) + "\n";
#if defined(_WIN32)
  FILE* file = _wfopen(widen(g_log_path).c_str(), L"ab");
#else
  FILE* file = std::fopen(g_log_path.c_str(), "ab");
#endif
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

void log_event(const char* event, Json extra = Json::object()) {
  Json entry = Json::object();
  entry["event"] = event;
  // Copied after "event", so that "event" comes first in the line; an extra key of the same name
  // would replace its value.
  for (auto& [key, value] : extra.items()) entry[key] = value;
  log_entry(entry);
}

// ---------------------------------------------------------------------------------------
// One connection, as the platform serves it.

class Channel {
 public:
  virtual ~Channel() = default;
  // False at the end of the stream or on a failed read.
  virtual bool read_some(char* buffer, std::size_t size, std::size_t& got) = 0;
  // False as soon as a write fails; part of the data may have gone out by then.
  virtual bool write_all(const char* data, std::size_t size) = 0;
  // Ends the connection after what was written has been delivered.
  virtual void finish() = 0;
  // Makes a pending or coming read return; called until the reader has stopped.
  virtual void wake() = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  // Blocks until a client connects. Null means that accepting failed, and main then calls it
  // again.
  virtual std::unique_ptr<Channel> accept() = 0;
};

#if defined(_WIN32)

// Instances of a pipe with an instance limit, disconnected and waiting to serve the next
// client. Such a pipe never has no instance at all, so a client finds it busy, never missing.
class SpareInstances {
 public:
  // Takes over the handle. It must be disconnected already, since listen() goes straight on to
  // connect it to the next client.
  void give_back(HANDLE pipe) {
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(pipe);
  }
  HANDLE take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return INVALID_HANDLE_VALUE;
    HANDLE pipe = spare_.back();
    spare_.pop_back();
    return pipe;
  }

 private:
  std::mutex mutex_;
  std::vector<HANDLE> spare_;
};

class PipeChannel final : public Channel {
 public:
  PipeChannel(HANDLE pipe, std::shared_ptr<SpareInstances> spares) : pipe_(pipe), spares_(std::move(spares)) {}
  ~PipeChannel() override {
    // With an instance limit the handle is disconnected and kept for the listener to reuse.
    // Without one, or when disconnecting fails, it is closed.
    if (spares_ && DisconnectNamedPipe(pipe_)) {
      spares_->give_back(pipe_);
    } else {
      CloseHandle(pipe_);
    }
  }

  bool read_some(char* buffer, std::size_t size, std::size_t& got) override {
    return transfer(false, buffer, size, got);
  }

  bool write_all(const char* data, std::size_t size) override {
    while (size > 0) {
      std::size_t done = 0;
      // transfer() moves at most 1 MiB a call, so longer data takes several rounds: 2.5 MiB goes
      // out as 1, 1 and 0.5 MiB when each write is taken whole.
      if (!transfer(true, const_cast<char*>(data), size, done) || done == 0) return false;
      data += done;
      size -= done;
    }
    return true;
  }

  // Waits until the client has read everything.
  void finish() override { FlushFileBuffers(pipe_); }
  // Cancels what is pending on the handle at this moment, whichever thread started it. A read that
  // begins just afterwards is not touched, which is why serve() repeats the call.
  void wake() override { CancelIoEx(pipe_, nullptr); }

 private:
  bool transfer(bool write, char* buffer, std::size_t size, std::size_t& done) {
    OVERLAPPED overlapped{};
    // Each transfer has its own event, so the reader thread's waiting read and the answering
    // thread's write can overlap without one taking the other's completion for its own.
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0;
    DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
    BOOL ok = write ? WriteFile(pipe_, buffer, chunk, &n, &overlapped) : ReadFile(pipe_, buffer, chunk, &n, &overlapped);
    // ERROR_IO_PENDING means started, not failed. The wait must last until the transfer has
    // finished or been cancelled, because the system writes to `overlapped`, which lives in this
    // stack frame.
    if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(pipe_, &overlapped, &n, TRUE);
    CloseHandle(overlapped.hEvent);
    done = n;
    return ok && n > 0;
  }

  HANDLE pipe_;
  // Null for a pipe without an instance limit. Shared with the listener, so the pool lives as long
  // as a channel that may still give its instance back.
  std::shared_ptr<SpareInstances> spares_;
};

class PipeListener final : public Listener {
 public:
  PipeListener(const std::string& name, int max_instances)
      : name_(widen(name)),
        max_instances_(max_instances),
        spares_(max_instances > 0 ? std::make_shared<SpareInstances>() : nullptr) {}

  bool start() {
    // Enough waiting instances that clients arriving together (a tool call and its log line,
    // while this thread is slow to be scheduled) do not find the pipe busy.
    slots_ = max_instances_ > 0 && max_instances_ < 16 ? max_instances_ : 16;
    for (int i = 0; i < slots_; ++i) {
      events_.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      pipes_.push_back(INVALID_HANDLE_VALUE);
      overlapped_.emplace_back();
      // Only the first slot has to succeed, as proof that the pipe can be served at all. A later
      // slot that fails stays at INVALID_HANDLE_VALUE and accept() tries it again.
      if (!listen(i) && i == 0) return false;
    }
    return true;
  }

  std::unique_ptr<Channel> accept() override {
    for (;;) {
      for (int i = 0; i < slots_; ++i) {
        if (pipes_[i] == INVALID_HANDLE_VALUE) listen(i);
      }
      // The 50 ms limit leads back to the loop above, so that an empty slot gets an instance soon
      // after a channel has given one back, even if no client arrives meanwhile.
      DWORD which = WaitForMultipleObjects(static_cast<DWORD>(slots_), events_.data(), FALSE, 50);
      if (which == WAIT_TIMEOUT) continue;
      int i = static_cast<int>(which - WAIT_OBJECT_0);
      // WAIT_FAILED is 0xFFFFFFFF, which becomes -1 in the cast and so ends here.
      if (i < 0 || i >= slots_) return nullptr;
      HANDLE connected = pipes_[i];
      DWORD ignored = 0;
      bool ok = GetOverlappedResult(connected, &overlapped_[i], &ignored, FALSE) || GetLastError() == ERROR_PIPE_CONNECTED;
      ResetEvent(events_[i]);
      // The slot is cleared and filled again before the client is served, so that the next client
      // finds a waiting instance. At the instance limit it stays empty until a channel ends.
      pipes_[i] = INVALID_HANDLE_VALUE;
      listen(i);
      if (ok) return std::make_unique<PipeChannel>(connected, spares_);
      CloseHandle(connected);
    }
  }

 private:
  bool listen(int i) {
    DWORD instances = max_instances_ > 0 ? static_cast<DWORD>(max_instances_) : PIPE_UNLIMITED_INSTANCES;
    // A spare comes first: once a limited pipe has all its instances, CreateNamedPipeW fails, and
    // only a returned one can serve the next client.
    HANDLE pipe = spares_ ? spares_->take() : INVALID_HANDLE_VALUE;
    if (pipe == INVALID_HANDLE_VALUE) {
      pipe = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, instances,
                              65536, 65536, 0, nullptr);
    }
    if (pipe == INVALID_HANDLE_VALUE) return false;  // all instances in use: tried again later
    overlapped_[i] = OVERLAPPED{};
    overlapped_[i].hEvent = events_[i];
    ResetEvent(events_[i]);
    if (!ConnectNamedPipe(pipe, &overlapped_[i])) {
      DWORD code = GetLastError();
      // The client connected between the creation of the instance and this call. Nothing is
      // pending then and nothing would signal the event, so it is set by hand for accept() to find
      // the slot ready.
      if (code == ERROR_PIPE_CONNECTED) {
        SetEvent(events_[i]);
      } else if (code != ERROR_IO_PENDING) {
        CloseHandle(pipe);
        return false;
      }
    }
    // Stored only once it is listening, so INVALID_HANDLE_VALUE in a slot reliably means that
    // listen() has to be tried again.
    pipes_[i] = pipe;
    return true;
  }

  std::wstring name_;
  int max_instances_;
  std::shared_ptr<SpareInstances> spares_;
  int slots_ = 0;
  std::vector<HANDLE> events_;
  std::vector<HANDLE> pipes_;
  // A deque, because adding at its end leaves the present elements where they are: the system
  // holds pointers to those of pending connects while start() adds more.
  std::deque<OVERLAPPED> overlapped_;
};

#else

class SocketChannel final : public Channel {
 public:
  explicit SocketChannel(int fd) : fd_(fd) {}
  ~SocketChannel() override { close(fd_); }

  bool read_some(char* buffer, std::size_t size, std::size_t& got) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      // An interrupting signal is not the end of the stream; the read is simply repeated. A result
      // of 0 is the client's end.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got = static_cast<std::size_t>(n);
      return true;
    }
  }

  bool write_all(const char* data, std::size_t size) override {
    while (size > 0) {
      // MSG_NOSIGNAL turns a vanished client into an error result instead of a SIGPIPE. send may
      // take only part of the data, so the loop goes on from where it stopped.
      ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // What was sent stays readable for the client, which then sees the end of the stream.
  void finish() override { ::shutdown(fd_, SHUT_RDWR); }
  // shutdown makes a read blocked in another thread return 0. The descriptor itself stays open
  // until the destructor, so its number cannot be reused while the reader still holds it.
  void wake() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

class SocketListener final : public Listener {
 public:
  // A small `backlog` with a slow accept fills the listen queue, so that clients find it busy.
  SocketListener(std::string path, int backlog, long long accept_delay_ms)
      : path_(std::move(path)), backlog_(backlog), accept_delay_ms_(accept_delay_ms) {}
  ~SocketListener() override {
    if (fd_ >= 0) close(fd_);
  }

  bool start() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, and a path that leaves no room for the terminating null is
    // refused. The null itself comes from the zeroed `address`.
    if (path_.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path_.data(), path_.size());
    // A socket file left by an earlier run would make bind fail, as the address would count as in
    // use.
    unlink(path_.c_str());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    return ::listen(fd_, backlog_) == 0;
  }

  std::unique_ptr<Channel> accept() override {
    sleep_ms(accept_delay_ms_);
    for (;;) {
      int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) return std::make_unique<SocketChannel>(fd);
      if (errno != EINTR) return nullptr;
    }
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int backlog_;
  long long accept_delay_ms_;
  int fd_ = -1;
};

#endif

// ---------------------------------------------------------------------------------------
// The scenario: what to answer to which request.

std::mutex g_scenario_mutex;
Json g_scenario = Json::object();
// Shared by all connections, so a repeat count carries on when the client reconnects.
std::map<std::string, std::vector<int>> g_uses;  // per request type: requests served by each entry

Json default_settings() {
  Json output = Json::object();
  for (const char* key : {"skipLargerOutputs", "preserveFolderStructure", "replaceOriginalFiles",
                          "useHardwareAcceleration", "reachTargetSizesWithoutAcceleration"}) {
    output[key] = false;
  }
  Json settings = Json::object();
  settings["presets"] = Json::array();
  settings["output"] = output;
  return settings;
}

// The lines that answer one request of this type.
Json response_for(const std::string& type) {
  // Held over the whole choice: connection threads come here at the same time, and two of them
  // must not both take an entry's last use.
  std::lock_guard<std::mutex> lock(g_scenario_mutex);
  const Json& requests = g_scenario.contains("requests") ? g_scenario["requests"] : Json::object();
  auto found = requests.find(type);
  if (found == requests.end()) {
    // A type the scenario does not name gets a built-in answer: hello and getSettings succeed, log
    // gets no line, and the rest, "$invalid" and "$other" included, get an error.
    Json lines = Json::array();
    if (type == "hello") {
      lines.push_back({{"type", "hello"}, {"protocol", 3}, {"tools", {{"ready", true}}}, {"settingsReady", true}});
    } else if (type == "getSettings") {
      lines.push_back({{"type", "settings"}, {"settings", g_scenario.value("settings", default_settings())}});
    } else if (type != "log") {
      lines.push_back({{"type", "error"},
                       {"code", "invalidRequest"},
                       {"message", "The stand-in app has no reply for \"" + type + "\"."}});
    }
    return lines;
  }
  // A single entry counts as a list of one. It is then also the last, so it serves every request
  // of its type. An empty list gives no reply.
  Json entries = found->is_array() ? *found : Json::array({*found});
  if (entries.empty()) return Json::array();
  std::vector<int>& uses = g_uses[type];
  uses.resize(entries.size(), 0);
  // Each entry serves `repeat` requests (one by default, any number while "untilMs" has
  // not passed); the last one serves all the rest.
  std::size_t chosen = entries.size() - 1;
  // With entries A ("repeat" 2), B and C, the first two requests get A, the third B and the later
  // ones C. The loop leaves out the last entry, so "repeat" and "untilMs" have no effect there.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    const Json& entry = entries[i];
    bool timed = entry.is_object() && entry.contains("untilMs");
    int repeat = entry.is_object() ? entry.value("repeat", timed ? INT_MAX : 1) : 1;
    // Measured from the start of the program, not from the first request. Once the time has
    // passed, the entry is skipped even with uses left.
    bool expired = timed && uptime_ms() >= entry["untilMs"].get<long long>();
    if (!expired && uses[i] < repeat) {
      chosen = i;
      break;
    }
  }
  ++uses[chosen];
  const Json& entry = entries[chosen];
  // An entry is either the array of lines itself, an object holding them in "lines", or one with
  // "reply", short for a single line to send. Other shapes give no lines.
  if (entry.is_array()) return entry;
  if (entry.is_object() && entry.contains("lines")) return entry["lines"];
  if (entry.is_object() && entry.contains("reply")) return Json::array({{{"send", entry["reply"]}}});
  return Json::array();
}

// Pairs up the hex digits and passes over the rest: "48 6a" gives the two bytes of "Hj". A single
// digit left at the end is dropped.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  int high = -1;
  for (char c : hex) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (v < 0) continue;  // spaces and other separators
    if (high < 0) {
      high = v;
    } else {
      bytes += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return bytes;
}

void write_snapshot(const std::string& content) {
  std::string appdata;
  if (!get_env("APPDATA", appdata)) {
    log_event("snapshotSkipped");
    return;
  }
  std::string folder = appdata;
  if (!folder.empty() && folder.back() != '/' && folder.back() != kSeparator) folder += kSeparator;
  folder += "com.vellamora.app";
  // An error here is not looked at: without the folder the open below fails, and the log then has
  // no "snapshotWritten".
  std::error_code ec;
  std::filesystem::create_directories(to_path(folder), ec);
  std::string path = folder + kSeparator + "cli-settings.json";
#if defined(_WIN32)
  FILE* file = _wfopen(widen(path).c_str(), L"wb");
#else
  FILE* file = std::fopen(path.c_str(), "wb");
#endif
  if (!file) return;
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
  log_event("snapshotWritten", {{"path", path}});
}

// Takes the first of three forms: a JSON value, written compactly with a line end; text, written
// as given; or hex, for bytes a JSON string cannot carry, such as invalid UTF-8. False when the
// holder has none, so run() can go on to its next kind of item.
bool write_snapshot_from(const Json& holder) {
  if (holder.contains("snapshot")) {
    write_snapshot(compact(holder["snapshot"]) + "\n");
  } else if (holder.contains("snapshotText")) {
    write_snapshot(holder["snapshotText"].get<std::string>());
  } else if (holder.contains("snapshotHex")) {
    write_snapshot(from_hex(holder["snapshotHex"].get<std::string>()));
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Serving one connection: a reader thread logs and queues every line; this thread answers.

struct Incoming {
  // Marks the last item the reader queues; it carries no message.
  bool end = false;
  bool parsed = false;
  Json message;
};

// Reading and answering are separate threads, so a line is logged when it arrives even while a
// response is held up by "delayMs". The two meet only in the queue, the channel and reader_done_.
class Connection {
 public:
  Connection(std::unique_ptr<Channel> channel, int number) : channel_(std::move(channel)), number_(number) {}

  void serve() {
    ++g_open_connections;
    note_activity();
    log_entry({{"conn", number_}, {"event", "open"}});
    std::thread reader([this] { read_lines(); });
    for (;;) {
      Incoming in = next();
      if (in.end) break;
      // These two names can be used as request types in the scenario: "$invalid" answers a line
      // that is not JSON, "$other" JSON without a string "type".
      std::string type = "$invalid";
      if (in.parsed) {
        type = in.message.is_object() && in.message.contains("type") && in.message["type"].is_string()
                   ? in.message["type"].get<std::string>()
                   : "$other";
      }
      if (!run(response_for(type))) break;
    }
    channel_->finish();
    while (!reader_done_) {
      channel_->wake();
      sleep_ms(10);
    }
    // The reader uses this object's channel, queue and mutex, so it must have ended before serve()
    // returns and the Connection is destroyed.
    reader.join();
    log_entry({{"conn", number_}, {"event", "closed"}});
    // Comes before the count goes down: otherwise the idle check could see no open connection
    // together with an old activity time and end the app too early.
    note_activity();
    --g_open_connections;
  }

 private:
  void read_lines() {
    std::string pending;
    std::vector<char> buffer(65536);
    std::size_t got = 0;
    while (channel_->read_some(buffer.data(), buffer.size(), got)) {
      pending.append(buffer.data(), got);
      // A read may bring several lines or stop inside one: "ab\ncd" queues "ab" and keeps "cd" for
      // the next read to complete.
      std::size_t start = 0;
      for (std::size_t at; (at = pending.find('\n', start)) != std::string::npos; start = at + 1) {
        take_line(pending.substr(start, at - start));
      }
      pending.erase(0, start);
    }
    // A last line without its line end is still logged and queued.
    if (!pending.empty()) take_line(pending);
    // Queued after every line, so requests that came before the end are still taken first; without
    // it next() would wait for ever.
    push(Incoming{true, false, Json()});
    reader_done_ = true;
  }

  void take_line(const std::string& text) {
    std::string body = !text.empty() && text.back() == '\r' ? text.substr(0, text.size() - 1) : text;
    note_activity();
    // With exceptions turned off, text that is not JSON gives a discarded value, which the next
    // line tests.
    Json message = Json::parse(body, nullptr, false);
    bool parsed = !message.is_discarded();
    Json entry = {{"conn", number_}};
    if (parsed) entry["message"] = message;
    entry["text"] = text;
    // Logged before it is queued, so a request stands in the log ahead of whatever its response
    // causes, such as "exit".
    log_entry(entry);
    push(Incoming{false, parsed, parsed ? message : Json()});
  }

  void push(Incoming in) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(in));
    }
    ready_.notify_one();
  }

  Incoming next() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition covers a push that came before the wait as well as a wake-up without cause.
    ready_.wait(lock, [this] { return !queue_.empty(); });
    Incoming in = std::move(queue_.front());
    queue_.pop_front();
    return in;
  }

  bool send(const std::string& bytes) { return channel_->write_all(bytes.data(), bytes.size()); }

  // Plays the lines of one response; false when the connection is to end.
  bool run(const Json& lines) {
    for (const Json& item : lines) {
      // Tested first, so an object with "type" is sent as it stands, even if it also has a key
      // such as "close". A message without "type" has to be wrapped in "send".
      if (!item.is_object() || item.contains("type")) {
        send(compact(item) + "\n");
      } else if (item.contains("send")) {
        send(compact(item["send"]) + "\n");
      } else if (item.contains("sendCrlf")) {
        send(compact(item["sendCrlf"]) + "\r\n");
      } else if (item.contains("raw")) {
        // No line end is added, so one line can be spread over several items, with a "delayMs"
        // between them.
        send(item["raw"].get<std::string>());
      } else if (item.contains("rawHex")) {
        send(from_hex(item["rawHex"].get<std::string>()));
      } else if (item.contains("delayMs")) {
        sleep_ms(item["delayMs"].get<long long>());
      } else if (item.contains("close")) {
        return false;
      } else if (item.contains("waitFor")) {
        // Lines taken while waiting, the wanted one included, are used up here: they are in the
        // log but get no response of their own.
        std::string wanted = item["waitFor"].get<std::string>();
        for (;;) {
          Incoming in = next();
          if (in.end) return false;
          if (in.parsed && in.message.is_object() && in.message.value("type", std::string()) == wanted) break;
        }
      } else if (write_snapshot_from(item)) {
      } else if (item.contains("exit")) {
        log_event("exit");
        quit(0);
      } else {
        log_event("scenarioError", {{"item", item}});
      }
    }
    return true;
  }

  std::unique_ptr<Channel> channel_;
  int number_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Incoming> queue_;
  std::atomic<bool> reader_done_{false};
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  std::string scenario_path = env_or_empty("VELLAMORA_FAKE_APP_SCENARIO");
  for (const std::string& arg : args) {
    // The argument wins over the environment variable, and the last one given counts. 11 is the
    // length of "--scenario=".
    if (arg.rfind("--scenario=", 0) == 0) scenario_path = arg.substr(11);
  }
  if (!scenario_path.empty()) {
#if defined(_WIN32)
    FILE* file = _wfopen(widen(scenario_path).c_str(), L"rb");
#else
    FILE* file = std::fopen(scenario_path.c_str(), "rb");
#endif
    std::string text;
    if (file) {
      char chunk[4096];
      std::size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
      std::fclose(file);
    }
    // A file that cannot be opened leaves `text` empty, which does not parse either, so both cases
    // end in the same message and exit code 2.
    g_scenario = Json::parse(text, nullptr, false);
    if (g_scenario.is_discarded() || !g_scenario.is_object()) {
      std::fprintf(stderr, "fake_app: cannot read the scenario %s\n", scenario_path.c_str());
      return 2;
    }
  }
  g_log_path = g_scenario.value("log", env_or_empty("VELLAMORA_FAKE_APP_LOG"));
  log_event("start", {{"pid", current_pid()}, {"args", args}});

  // Nothing outlives a test run by much, even when the test is killed; with "idleExitMs" the
  // app also leaves once it has been idle that long, so a finished log tells it has left.
  long long lifetime = g_scenario.value("lifetimeMs", 120000LL);
  long long idle_exit = g_scenario.value("idleExitMs", -1LL);
  // While the test still runs its program, a slow start or a pause between requests is no idleness.
  std::string hold_file = g_scenario.value("holdFile", std::string());
  std::thread([lifetime, idle_exit, hold_file] {
    for (;;) {
      long long now = uptime_ms();
      long long last = g_last_activity_ms;
      // With "idleExitMs" 500 and the last activity at 2000 ms, the app leaves from 2500 ms on,
      // provided no connection is open.
      bool idle = idle_exit >= 0 && last >= 0 && g_open_connections == 0 && now - last >= idle_exit;
      if (idle && !hold_file.empty()) {
        std::error_code ec;
        if (std::filesystem::exists(to_path(hold_file), ec)) {
          // Starts the count afresh, so once the hold file is gone the app still stays for the
          // full idle time.
          note_activity();
          idle = false;
        }
      }
      if (idle || now >= lifetime) {
        log_event("exit");
        quit(0);
      }
      sleep_ms(10);
    }
  }).detach();

  write_snapshot_from(g_scenario);
  // Plays an app that runs but offers no pipe. The activity note starts the idle count, and this
  // thread sleeps until the one above ends the process.
  if (!g_scenario.value("pipe", true)) {
    note_activity();
    for (;;) sleep_ms(1000);
  }
  sleep_ms(g_scenario.value("pipeDelayMs", 0LL));

  std::string name = "\\\\.\\pipe\\com.vellamora.app-" + env_or_empty("USERNAME");
#if defined(_WIN32)
  PipeListener listener(name, g_scenario.value("maxInstances", 0));
#else
  std::string runtime = env_or_empty("XDG_RUNTIME_DIR");
  std::string folder = runtime.empty() ? "/tmp" : runtime;
  if (folder.back() != '/') folder += '/';
  // substr(9) cuts off the pipe prefix, from the leading backslashes to the one after "pipe", and
  // leaves the bare name for the socket file.
  SocketListener listener(folder + name.substr(9), g_scenario.value("listenBacklog", SOMAXCONN),
                          g_scenario.value("acceptDelayMs", 0LL));
  signal(SIGPIPE, SIG_IGN);
#endif
  if (!listener.start()) {
    log_event("listenFailed", {{"pipe", name}});
    return 3;
  }
  // Written only after start() has succeeded, so a test that sees this entry can connect.
  log_event("listening", {{"pipe", name}});
  note_activity();

  std::atomic<int> connections{0};
  for (;;) {
    std::unique_ptr<Channel> channel = listener.accept();
    if (!channel) continue;
    int number = ++connections;
    // One detached thread per connection, so a slow response does not keep other clients waiting.
    // The thread owns the channel, and `mutable` lets the lambda move it on into the Connection.
    std::thread([channel = std::move(channel), number]() mutable {
      Connection connection(std::move(channel), number);
      connection.serve();
    }).detach();
  }
}
