// A whole compress run at scale: `vellamora <folder> --json --output=<dir>/` against an app
// played by this program, for 10,000 and 100,000 files with ten progress events per file
// (1,000,000 at the larger size), one done event per file and the final "done". Prints the
// wall time and the peak resident memory of the command line at both sizes and their
// ratios: with events matched to files through a map, the time ratio stays near 10, and
// memory grows about linearly.
//
// Each size runs in a fresh worker process (this program again, with --worker N) that
// starts the command line before it has allocated anything: the peak a child reports
// includes the memory of the process it was started from, so a small starter keeps the
// measured peak the command line's own.
//
// The output mode is --json (the report on standard output), --text (the console output, with
// standard error a file) or --pty (the console output, with standard error a pseudo-terminal,
// so the paced progress line is drawn); with no mode all three run, one after another. With
// --pty the same jobs then run in all three modes in turn for a few rounds, and the best wall
// time of the pseudo-terminal run is set beside the --json one's. Target: at most 1.5x.
// Optional arguments: the two sizes, smaller first (default 10000 100000).

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "job_stream.h"

// A parent process starts a copy of itself for each measurement, and that copy serves a Unix
// socket in a temporary folder, starts the command line with its environment pointed there and
// answers its requests from threads. Meanwhile the copy's main thread reads the report from a
// pipe, then reaps the child for its peak memory and exit status. The serving threads leave phase
// times and the first problem in a Timeline, which is read once the child is reaped and the server
// joined. The result goes back to the parent as text, so the printf format in worker and the
// sscanf format in run_worker must change together.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vellamora::Json;

// Goes into both the child's USERNAME and the name of the socket file in measure, so the two stay
// in step.
constexpr const char* kUserName = "benchuser";
// The size at which a Writer sends what it holds, not a cap: the buffer may exceed it by whatever
// was appended last.
constexpr std::size_t kChunkBytes = 1 << 20;
// Counted from the start of the child, but looked at only when a one-second poll of its output
// finds nothing.
constexpr double kTimeLimitSeconds = 1800;

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so it must be read before the process grows.
long self_peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// ---------------------------------------------------------------------------------------
// The app's side: one job of N files.

struct Job {
  // Filled once in measure and then shared read-only by the serving threads, so it needs no lock
  // but must outlive them.
  std::size_t files = 0;
  std::string input_folder;
  std::string output_folder;
};

// Connection threads write this and measure reads it, both under the mutex. An empty time means
// that the run never got to that point.
struct Timeline {
  std::mutex mutex;
  std::optional<Clock::time_point> compress_received;
  std::optional<Clock::time_point> events_begun;  // the compress reply was written
  std::optional<Clock::time_point> done_written;
  std::string problem;
  // Takes one of this object's own fields by reference so that the clock is read and stored under
  // the lock. A second call for the same field replaces the earlier time.
  void mark(std::optional<Clock::time_point>& at) {
    std::lock_guard lock(mutex);
    at = Clock::now();
  }
  // Keeps the first problem only, since later ones are often just its consequences.
  void fail(const std::string& text) {
    std::lock_guard lock(mutex);
    if (problem.empty()) problem = text;
  }
};

// A stream socket may take only part of the data, so this loops until all of it is handed over.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
// process.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Collects generated text so that the socket sees few large writes. It does not own the descriptor
// and has no flush on destruction, so whoever uses it must call flush() at the end or the tail is
// lost.
class Writer {
 public:
  // The extra 4096 bytes leave room for the item that crosses the threshold, so an ordinary one
  // does not make the buffer reallocate.
  explicit Writer(int fd) : fd_(fd) { buffer_.reserve(kChunkBytes + 4096); }
  std::string& buffer() { return buffer_; }
  // True also when there is not yet enough to send; false means only that a write failed.
  bool maybe_flush() { return buffer_.size() < kChunkBytes || flush(); }
  bool flush() {
    bool ok = send_all(fd_, buffer_.data(), buffer_.size());
    // Emptied even when the send failed, so a false result has to end the reply: the bytes cannot
    // be sent again.
    buffer_.clear();
    return ok;
  }

 private:
  int fd_;
  std::string buffer_;
};

Json settings_reply() { return {{"type", "settings"}, {"settings", bench::job_settings()}}; }

// The callback lets full chunks leave while the list is still being built. Whatever remains in the
// buffer on return is for the caller to flush, after it has added the closing brackets.
bool write_file_items(Writer& out, const Job& job, bool with_folder) {
  return bench::append_file_items(out.buffer(), job.input_folder, job.files, with_folder,
                                  [&] { return out.maybe_flush(); });
}

bool send_line(int fd, const Json& message) {
  std::string text = vellamora::json_compact(message) + "\n";
  return send_all(fd, text.data(), text.size());
}

// The compress reply, then every event of the job in large writes.
bool play_job(int fd, const Job& job, Timeline& timeline) {
  Writer out(fd);
  // The reply is opened and closed by hand so that its file list can go out in chunks instead of
  // being held as one Json tree.
  out.buffer() += "{\"jobId\":\"j\",\"files\":[";
  if (!write_file_items(out, job, false)) return false;
  out.buffer() += "]}\n";
  if (!out.flush()) return false;
  // Marked after the flush, so the submit phase includes building and writing the whole reply. A
  // finished send means that the kernel has the bytes, not that the command line has read them.
  timeline.mark(timeline.events_begun);

  if (!bench::append_job_events(out.buffer(), job.output_folder, job.files, [&] { return out.maybe_flush(); })) {
    return false;
  }
  // The last events can still be in the buffer here, so the time for "done" is taken only after
  // this flush.
  if (!out.flush()) return false;
  timeline.mark(timeline.done_written);
  return true;
}

// True keeps the connection open, including for requests that get no reply; false means that a
// write failed and the connection is to be closed. An unknown or malformed request still gets an
// error reply, so the command line is not left waiting, while the recorded problem fails the run.
bool answer(int fd, const std::string& line, const Job& job, Timeline& timeline) {
  vellamora::JsonParseOutcome parsed = vellamora::parse_json(line, vellamora::kJsonMaxDepth, vellamora::WideIntegers::AsFloat);
  // A line that does not parse and one without a "type" string both end up as a null pointer and
  // share the branch below.
  const std::string* type = parsed.ok() ? vellamora::json_string_at(*parsed.value, "type") : nullptr;
  if (!type) {
    timeline.fail("the command line sent a line that is not a request: " + line.substr(0, 200));
    return send_line(fd, {{"type", "error"}, {"code", "invalidRequest"}, {"message", "Not a request."}});
  }
  if (*type == "hello") {
    return send_line(fd, {{"type", "hello"}, {"protocol", 3}, {"tools", {{"ready", true}}}, {"settingsReady", true}});
  }
  if (*type == "getSettings") return send_line(fd, settings_reply());
  if (*type == "log") return true;
  if (*type == "expand") {
    Writer out(fd);
    out.buffer() += "{\"type\":\"expanded\",\"files\":[";
    if (!write_file_items(out, job, true)) return false;
    out.buffer() += "],\"unsupported\":[],\"unreadable\":[]}\n";
    return out.flush();
  }
  if (*type == "compress") {
    // Taken before any of the reply is built, which ends the setup phase and begins the submit
    // phase.
    timeline.mark(timeline.compress_received);
    // The reply and the entire event stream are written inside this call, so a later request on
    // this connection, such as a cancel, is not read until the stream is out.
    return play_job(fd, job, timeline);
  }
  if (*type == "cancel") {
    timeline.fail("the command line cancelled the job");
    return true;
  }
  timeline.fail("unexpected request \"" + *type + "\"");
  return send_line(fd, {{"type", "error"}, {"code", "invalidRequest"}, {"message", "No reply for " + *type + "."}});
}

// Answers one connection's requests in order until the command line closes it.
void serve_connection(int fd, const Job& job, Timeline& timeline) {
  // Holds the start of a line whose end has not arrived. After a read of "ab\ncd", the line "ab"
  // is answered and "cd" waits here for the next read.
  std::string pending;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the command line closed its end, a negative value that the read failed; both
    // end the connection.
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (!answer(fd, pending.substr(start, end - start), job, timeline)) {
        ::close(fd);
        return;
      }
    }
    // Start is now just past the last newline, so all answered lines go in one erase. With no
    // newline in the buffer it is 0 and nothing is removed.
    pending.erase(0, start);
  }
  ::close(fd);
}

// Gives each connection its own thread, so a long event stream on one does not hold up another.
// The 100 ms poll bounds how long a set stop flag goes unnoticed. The joins at the end wait for
// the connections to close, so stop should be set once the child has gone.
void serve(int listener, const Job& job, Timeline& timeline, std::atomic<bool>& stop) {
  std::vector<std::thread> connections;
  while (!stop) {
    pollfd ready{listener, POLLIN, 0};
    int rc = ::poll(&ready, 1, 100);
    if (rc <= 0) continue;
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A thread copies its arguments, so the wrappers are needed for all connections to share the
    // one job and the one timeline.
    connections.emplace_back(serve_connection, fd, std::cref(job), std::ref(timeline));
  }
  for (std::thread& connection : connections) connection.join();
}

// ---------------------------------------------------------------------------------------
// One measured run.

struct Measurement {
  // Filled in the worker and rebuilt in the parent from text. An empty problem is what marks a run
  // as good; the other fields may hold partial values when it is set.
  std::size_t files = 0;
  double seconds = 0;
  long peak_kb = 0;
  long starter_peak_kb = 0;  // the worker's own peak when it started the child
  // Seconds for four phases that follow each other without gaps, so they add up to the full wall
  // time. All stay 0 unless all three marks of the timeline were set.
  double setup = 0, submit = 0, events = 0, finish = 0;
  std::size_t saved = 0;
  // Stays -1 until the child has been waited for, so a run that failed earlier does not look like
  // a clean exit.
  int exit_code = -1;
  std::size_t terminal_bytes = 0;
  std::size_t draws = 0;  // of the progress line
  std::string problem;
};

std::vector<std::string> child_environment(const std::string& folder) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    // The inherited entries are dropped rather than just followed by new ones, because getenv
    // usually returns the first match and would hide a value added at the end.
    if (text.starts_with("XDG_RUNTIME_DIR=") || text.starts_with("USERNAME=") || text.starts_with("VELLAMORA_APP=")) {
      continue;
    }
    env.emplace_back(text);
  }
  env.push_back("XDG_RUNTIME_DIR=" + folder);
  env.push_back(std::string("USERNAME=") + kUserName);
  // The pipe is served before the command line starts, so it never starts an app.
  env.push_back("VELLAMORA_APP=" + folder + "/no-such-app");
  return env;
}

// The pointers lead into the given strings, so those must stay alive and unchanged until the
// spawn. The null at the end is what exec needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Checks the report the command line printed.
void check_report(const std::string& text, Measurement& m) {
  vellamora::JsonParseOutcome parsed = vellamora::parse_json(text, 0, vellamora::WideIntegers::AsFloat);
  if (!parsed.ok()) {
    m.problem = "the report is not JSON: " + parsed.error;
    return;
  }
  const Json& report = *parsed.value;
  const Json* files = vellamora::json_find(report, "files");
  const Json* summary = vellamora::json_find(report, "summary");
  const Json* saved = summary ? vellamora::json_find(*summary, "saved") : nullptr;
  const std::string* status = vellamora::json_string_at(report, "status");
  // The shape is checked before any value is used: the unsigned test rejects a negative or
  // fractional count, which the conversion to size_t below would silently distort.
  if (!files || !files->is_array() || !saved || !saved->is_number_unsigned() || !status) {
    m.problem = "the report lacks files, summary.saved or status";
    return;
  }
  m.saved = saved->get<std::size_t>();
  std::size_t saved_files = 0;
  for (const Json& file : *files) {
    const std::string* file_status = vellamora::json_string_at(file, "status");
    if (file_status && *file_status == "saved") ++saved_files;
  }
  // The overall status, the number of entries, the summary's count and the statuses counted one by
  // one must all agree. With 10,000 files and one of them failed, saved_files is 9,999 and the run
  // is rejected.
  if (*status != "ok" || files->size() != m.files || m.saved != m.files || saved_files != m.files) {
    m.problem = "the report says status " + *status + ", " + std::to_string(files->size()) + " files, " +
                std::to_string(m.saved) + " saved (" + std::to_string(saved_files) + " by status); expected " +
                std::to_string(m.files) + " saved";
  }
}

// Checks the console output: one line per saved file, then the summary line.
void check_text(const std::string& text, Measurement& m) {
  std::size_t lines = 0;
  for (std::size_t at = text.find("\u2713 "); at != std::string::npos; at = text.find("\u2713 ", at + 1)) ++lines;
  std::string summary = std::to_string(m.files) + " saved.";
  // The newline in front makes the count match as a whole number: for 10,000 files, a line "110000
  // saved." does not pass as "10000 saved.".
  if (lines != m.files || text.find("\n" + summary) == std::string::npos) {
    m.problem = "the console shows " + std::to_string(lines) + " saved files; expected " + std::to_string(m.files) +
                " and the line \"" + summary + "\"";
  }
  m.saved = lines;
}

enum class Mode { Json, Text, Pty };

// These strings are also the command line flags: parse_mode compares against them and run_worker
// passes them to the worker, so a change here applies to both sides.
const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::Json: return "--json";
    case Mode::Text: return "--text";
    default: return "--pty";
  }
}

// No match is not an error by itself: main takes such an argument for a file count.
std::optional<Mode> parse_mode(const char* text) {
  for (Mode mode : {Mode::Json, Mode::Text, Mode::Pty}) {
    if (std::strcmp(text, mode_name(mode)) == 0) return mode;
  }
  return std::nullopt;
}

// Reads the terminal's side until the program's side is closed, so a redrawing program
// never waits on a full terminal, and counts the drawings of the progress line, each of which
// holds `drawn` once.
void drain_terminal(int master, const std::string& drawn, std::size_t& bytes, std::size_t& draws) {
  char chunk[65536];
  std::string seen;  // the end of the last chunk, where a drawing may have begun
  for (;;) {
    ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // On Linux, a read from the master side fails with EIO once the last program has closed the
    // terminal, so a negative result is the normal end here too.
    if (n <= 0) return;
    bytes += static_cast<std::size_t>(n);
    seen.append(chunk, static_cast<std::size_t>(n));
    std::size_t from = 0;
    for (std::size_t at; (at = seen.find(drawn, from)) != std::string::npos; from = at + drawn.size()) ++draws;
    // Keeps at most the last drawn.size() bytes, and none that were already counted. For the 14
    // bytes of " of 10000 done" and 5,000 bytes seen, a last match ending at 4,000 leaves 14
    // bytes, and one ending at 4,995 leaves 5. A text split over two reads is thus found once.
    seen.erase(0, std::max(from, seen.size() > drawn.size() ? seen.size() - drawn.size() : 0));
  }
}

Measurement measure(std::size_t n, Mode mode) {
  Measurement m;
  m.files = n;
  // A writable array, because mkdtemp puts the real name in place of the X characters.
  char pattern[] = "/tmp/vellamora-bench-XXXXXX";
  if (!::mkdtemp(pattern)) {
    m.problem = std::string("mkdtemp: ") + std::strerror(errno);
    return m;
  }
  const std::string folder = pattern;
  // Nothing here puts files into the input folder: the N files exist only as entries in the expand
  // and compress replies.
  Job job{n, folder + "/in", folder + "/out"};
  ::mkdir(job.input_folder.c_str(), 0700);
  ::mkdir(job.output_folder.c_str(), 0700);

  const std::string socket_path = folder + "/com.vellamora.app-" + kUserName;
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most one byte less than the field is copied, so the zero from the initializer still ends
  // the path.
  std::memcpy(address.sun_path, socket_path.c_str(), std::min(socket_path.size(), sizeof address.sun_path - 1));
  // Listening starts before the child does, so a connection made before the server thread runs
  // waits in the queue instead of being refused.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0) {
    m.problem = std::string("cannot serve the app socket: ") + std::strerror(errno);
    std::filesystem::remove_all(folder);
    return m;
  }

  int out_pipe[2];
  // Close-on-exec leaves the child with just the copy that dup2 places on descriptor 1. An extra
  // write end left open would keep the reading loop below from seeing the end of the output.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    m.problem = "pipe2 failed";
    return m;
  }
  const std::string stderr_path = folder + "/stderr.txt";
  std::vector<std::string> args = {std::string(VELLAMORA_BINARY_DIR) + "/vellamora", job.input_folder,
                                   "--output=" + job.output_folder + "/"};
  // The text and terminal modes pass the same arguments and differ only in where standard error
  // goes.
  if (mode == Mode::Json) args.push_back("--json");
  int master = -1;
  std::string terminal;
  if (mode == Mode::Pty) {
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the worker.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || !::ptsname(master)) {
      m.problem = std::string("no pseudo-terminal: ") + std::strerror(errno);
      return m;
    }
    // Copied at once, since ptsname returns a buffer that a later call may overwrite.
    terminal = ::ptsname(master);
  }
  std::vector<std::string> env = child_environment(folder);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (mode == Mode::Pty) {
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_WRONLY | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }

  // Read right before the spawn, to show how much of the child's reported peak could come from its
  // starter.
  m.starter_peak_kb = self_peak_kb();
  const Clock::time_point started = Clock::now();
  pid_t child = 0;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  if (spawned != 0) {
    // posix_spawn returns the error number itself, so the message is made from that and not from
    // errno.
    m.problem = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    ::close(out_pipe[0]);
    ::close(listener);
    std::filesystem::remove_all(folder);
    return m;
  }

  Timeline timeline;
  std::atomic<bool> stop{false};
  // Starts after the spawn, so the starter is still a single thread with little memory when the
  // child is created.
  std::thread server(serve, listener, std::cref(job), std::ref(timeline), std::ref(stop));
  std::thread terminal_reader;
  if (master >= 0) {
    // The line reads "D of N done", then the files in progress.
    terminal_reader = std::thread(drain_terminal, master, " of " + std::to_string(n) + " done",
                                  std::ref(m.terminal_bytes), std::ref(m.draws));
  }

  // The report, read as it comes; a run that hangs is stopped at the time limit.
  std::string report;
  char chunk[65536];
  bool timed_out = false;
  for (;;) {
    // The one-second timeout exists so that a silent child is still checked against the time
    // limit.
    pollfd ready{out_pipe[0], POLLIN, 0};
    int rc = ::poll(&ready, 1, 1000);
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0) {
      if (seconds_between(started, Clock::now()) > kTimeLimitSeconds) {
        timed_out = true;
        ::kill(child, SIGKILL);
        // The killed child is still reaped by the wait below, and timed_out later decides which
        // problem is reported.
        break;
      }
      continue;
    }
    ssize_t n = ::read(out_pipe[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out_pipe[0]);

  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child along with its status; the loop only repeats a wait
  // that a signal interrupted.
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Taken before the threads are joined, since the server may need up to 100 ms to notice the stop
  // flag and that must not count as run time.
  const Clock::time_point ended = Clock::now();
  stop = true;
  server.join();
  ::close(listener);
  if (master >= 0) {
    // The program has gone, so its side is closed and the reader sees the end.
    terminal_reader.join();
    ::close(master);
    // Set first and so the weakest finding: a problem from the timeline replaces it, and a timeout
    // replaces both.
    if (m.terminal_bytes == 0 || m.draws == 0) m.problem = "the progress line was never drawn";
  }

  m.seconds = seconds_between(started, ended);
  m.peak_kb = usage.ru_maxrss;
  // A child ended by a signal gets 128 plus the signal's number, as in a shell: the SIGKILL at the
  // time limit gives 137.
  m.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  {
    std::lock_guard lock(timeline.mutex);
    if (timeline.compress_received && timeline.events_begun && timeline.done_written) {
      m.setup = seconds_between(started, *timeline.compress_received);
      m.submit = seconds_between(*timeline.compress_received, *timeline.events_begun);
      m.events = seconds_between(*timeline.events_begun, *timeline.done_written);
      m.finish = seconds_between(*timeline.done_written, ended);
    }
    if (!timeline.problem.empty()) m.problem = timeline.problem;
  }
  if (timed_out) m.problem = "no report within the time limit";
  // The output is checked only when nothing else went wrong, and the exit code comes after it, so
  // a wrong report is named in preference to the bare code it may have caused.
  if (m.problem.empty()) {
    if (mode == Mode::Json) {
      check_report(report, m);
    } else {
      check_text(report, m);
    }
  }
  if (m.problem.empty() && m.exit_code != 0) m.problem = "exit code " + std::to_string(m.exit_code);
  if (!m.problem.empty()) {
    // The file exists only when standard error was not a terminal; in the terminal mode the open
    // fails and no line is added.
    std::FILE* errors = std::fopen(stderr_path.c_str(), "r");
    if (errors) {
      char line[512];
      if (std::fgets(line, sizeof line, errors)) m.problem += "; stderr: " + std::string(line);
      std::fclose(errors);
    }
    while (!m.problem.empty() && m.problem.back() == '\n') m.problem.pop_back();
  }
  std::error_code ignored;
  // The error_code form does not throw for a file system error, so a folder that cannot be removed
  // does not cost the measurement.
  std::filesystem::remove_all(folder, ignored);
  return m;
}

// ---------------------------------------------------------------------------------------
// The worker prints its measurement as one line; the parent reads it back.

int worker(std::size_t n, Mode mode) {
  Measurement m = measure(n, mode);
  // Printed for a failed run too, so the parent can read all twelve fields before it looks for the
  // problem line.
  std::printf("files=%zu seconds=%.6f peak_kb=%ld starter_kb=%ld setup=%.6f submit=%.6f events=%.6f finish=%.6f "
              "saved=%zu exit=%d terminal_bytes=%zu draws=%zu\n",
              m.files, m.seconds, m.peak_kb, m.starter_peak_kb, m.setup, m.submit, m.events, m.finish, m.saved,
              m.exit_code, m.terminal_bytes, m.draws);
  if (!m.problem.empty()) std::printf("problem=%s\n", m.problem.c_str());
  return m.problem.empty() ? 0 : 1;
}

Measurement run_worker(const char* self, std::size_t n, Mode mode) {
  Measurement m;
  m.files = n;
  std::string count = std::to_string(n);
  std::vector<std::string> args = {self, "--worker", count, mode_name(mode)};
  std::vector<char*> argv = pointers(args);
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    m.problem = "pipe2 failed";
    return m;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    m.problem = std::string("cannot start the worker: ") + std::strerror(spawned);
    return m;
  }
  std::string text;
  char chunk[4096];
  // Read to the end before the wait, so the worker can never be stuck writing to a full pipe while
  // the parent waits for its exit.
  for (ssize_t got; (got = ::read(out_pipe[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(out_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Anything but twelve converted fields counts as no measurement, including the empty output of a
  // worker that ended early. A problem line, if there is one, then replaces this message with the
  // more exact one.
  if (std::sscanf(text.c_str(),
                  "files=%zu seconds=%lf peak_kb=%ld starter_kb=%ld setup=%lf submit=%lf events=%lf finish=%lf "
                  "saved=%zu exit=%d terminal_bytes=%zu draws=%zu",
                  &m.files, &m.seconds, &m.peak_kb, &m.starter_peak_kb, &m.setup, &m.submit, &m.events, &m.finish,
                  &m.saved, &m.exit_code, &m.terminal_bytes, &m.draws) != 12) {
    m.problem = "the worker printed no measurement";
  }
  if (std::size_t at = text.find("problem="); at != std::string::npos) {
    m.problem = text.substr(at + 8);
    while (!m.problem.empty() && m.problem.back() == '\n') m.problem.pop_back();
  }
  return m;
}

// Works from the right so that earlier positions stay valid: 1000000 has 7 digits, so commas go in
// at 4 and then at 1, giving 1,000,000. Up to three digits, the loop does not run.
std::string grouped(std::size_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// The whole text must be a number, so "10k" fails because parsing stops before the end. Zero is
// refused because file counts are divisors in the results.
std::optional<std::size_t> parse_size(const char* text) {
  std::size_t value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || stop != end || value == 0) return std::nullopt;
  return value;
}

// Both sizes in one mode; false when a run failed.
bool run_mode(const char* self, Mode mode, const std::size_t (&sizes)[2]) {
  Measurement runs[2];
  std::printf("\n%s\n", mode == Mode::Json   ? "--json: the report on standard output"
                         : mode == Mode::Text ? "console output, standard error not a terminal"
                                               : "console output, standard error a pseudo-terminal");
  std::printf("%9s %11s %9s %10s %9s %9s %9s %9s %11s %11s\n", "files", "events", "wall s", "peak MB", "setup s",
              "submit s", "events s", "finish s", "us/event", "KB/file");
  bool all_ok = true;
  for (int i = 0; i < 2; ++i) {
    runs[i] = run_worker(self, sizes[i], mode);
    const Measurement& m = runs[i];
    // Progress events plus one done event for each file, plus the final "done": at ten progress
    // events, 10,000 files make 110,001.
    std::size_t events = m.files * (bench::kEventsPerFile + 1) + 1;
    if (!m.problem.empty()) {
      all_ok = false;
      std::printf("%9s  FAILED: %s\n", grouped(m.files).c_str(), m.problem.c_str());
      // The other size still runs, but the ratios below need both and are skipped.
      continue;
    }
    std::printf("%9s %11s %9.3f %10.1f %9.3f %9.3f %9.3f %9.3f %11.3f %11.2f\n", grouped(m.files).c_str(),
                grouped(events).c_str(), m.seconds, m.peak_kb / 1024.0, m.setup, m.submit, m.events, m.finish,
                m.events * 1e6 / static_cast<double>(events), static_cast<double>(m.peak_kb) / m.files);
  }
  std::printf("(setup: start to the compress request, with expand; submit: the compress reply; events: the "
              "event stream to \"done\"; finish: \"done\" to exit, with the output. Peak as wait4 reports it; "
              "the starter's own peak was %.1f MB.)\n",
              std::max(runs[0].starter_peak_kb, runs[1].starter_peak_kb) / 1024.0);
  if (!all_ok) {
    std::printf("compress job %s: not measured, a run failed (see above)\n", mode_name(mode));
    return false;
  }

  const Measurement& a = runs[0];
  const Measurement& b = runs[1];
  double size_ratio = static_cast<double>(b.files) / static_cast<double>(a.files);
  double time_ratio = b.seconds / a.seconds;
  double event_ratio = b.events / a.events;
  double memory_ratio = static_cast<double>(b.peak_kb) / static_cast<double>(a.peak_kb);
  // Peak = fixed + per file * files, from the two points.
  double per_file_kb = static_cast<double>(b.peak_kb - a.peak_kb) / static_cast<double>(b.files - a.files);
  // What remains of the smaller peak without its files. Peaks of 20,000 KB at 10,000 files and
  // 110,000 KB at 100,000 give 1 KB per file and 10,000 KB fixed, printed as 9.8 MB.
  double fixed_mb = (static_cast<double>(a.peak_kb) - per_file_kb * static_cast<double>(a.files)) / 1024.0;
  std::printf("time ratio %.2f (events phase %.2f), memory ratio %.2f, for %.0fx the files\n", time_ratio,
              event_ratio, memory_ratio, size_ratio);
  std::printf("memory as fixed + per file: %.1f MB + %.2f KB per file\n", fixed_mb, per_file_kb);
  std::printf("compress job %s: %s files %.2f s / %s files %.2f s, time ratio %.2f (should stay near %.0f); "
              "peak %.0f MB / %.0f MB, ratio %.2f (%.2f KB per file, linear growth keeps it at or under %.0f)\n",
              mode_name(mode), grouped(a.files).c_str(), a.seconds, grouped(b.files).c_str(), b.seconds, time_ratio,
              size_ratio, a.peak_kb / 1024.0, b.peak_kb / 1024.0, memory_ratio, per_file_kb, size_ratio);
  return true;
}

// The modes in turn, round after round, so that a machine busy with other work weighs on each
// alike; the best wall of each is compared.
constexpr int kCompareRounds = 3;

bool compare_pty_with_json(const char* self, const std::size_t (&sizes)[2]) {
  std::printf("\nthe same job on a pseudo-terminal and with --json: --json, --text and --pty in turn, %d rounds, the "
              "best wall of each\n",
              kCompareRounds);
  std::printf("%9s %10s %10s %10s %8s %10s %12s\n", "files", "--json s", "--text s", "--pty s", "ratio", "draws",
              "terminal KB");
  const Mode modes[] = {Mode::Json, Mode::Text, Mode::Pty};
  bool all_ok = true;
  std::vector<std::string> verdicts;
  for (std::size_t n : sizes) {
    // Indexed like modes: 0 is --json, 1 is --text and 2 is --pty, which the ratio and the table
    // below rely on.
    Measurement best[3];
    bool ok = true;
    for (int round = 0; round < kCompareRounds && ok; ++round) {
      for (int i = 0; i < 3 && ok; ++i) {
        Measurement m = run_worker(self, n, modes[i]);
        if (!m.problem.empty()) {
          std::printf("%9s  FAILED (%s): %s\n", grouped(n).c_str(), mode_name(modes[i]), m.problem.c_str());
          // Ends both loops through their conditions, so one failed run drops this size but not
          // the next one.
          ok = false;
          continue;
        }
        // The first round has to be taken as it is: best starts with 0 seconds, which no run could
        // beat.
        if (round == 0 || m.seconds < best[i].seconds) best[i] = m;
      }
    }
    if (!ok) {
      all_ok = false;
      continue;
    }
    const double ratio = best[2].seconds / best[0].seconds;
    std::printf("%9s %10.3f %10.3f %10.3f %8.2f %10s %12.1f\n", grouped(n).c_str(), best[0].seconds, best[1].seconds,
                best[2].seconds, ratio, grouped(best[2].draws).c_str(), best[2].terminal_bytes / 1024.0);
    char verdict[256];
    std::snprintf(verdict, sizeof verdict,
                  "compress job --pty: %s files %.3f s, %.2fx the --json run's %.3f s (target at most 1.5x: %s)",
                  grouped(n).c_str(), best[2].seconds, ratio, best[0].seconds, ratio <= 1.5 ? "met" : "MISSED");
    // Kept until the table is complete, so the verdicts come out together below it.
    verdicts.emplace_back(verdict);
  }
  std::printf("(wall: the start of the command line to its exit; ratio: --pty over --json; draws: the progress "
              "line's drawings on the terminal in the best --pty run, at most one per 100 ms after the first)\n");
  for (const std::string& verdict : verdicts) std::printf("%s\n", verdict.c_str());
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // The worker form that run_worker uses, tested before the ordinary arguments. A bad count or
  // mode returns 2 without printing a measurement, which the parent reports as a failed run.
  if (argc == 4 && std::strcmp(argv[1], "--worker") == 0) {
    std::optional<std::size_t> n = parse_size(argv[2]);
    std::optional<Mode> mode = parse_mode(argv[3]);
    return n && mode ? worker(*n, *mode) : 2;
  }
  std::vector<Mode> modes;
  std::vector<const char*> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::optional<Mode> mode = parse_mode(argv[i])) {
      modes.push_back(*mode);
    } else {
      numbers.push_back(argv[i]);
    }
  }
  if (modes.empty()) modes = {Mode::Json, Mode::Text, Mode::Pty};
  std::size_t sizes[2] = {10000, 100000};
  if (numbers.size() == 2) {
    std::optional<std::size_t> small = parse_size(numbers[0]);
    std::optional<std::size_t> large = parse_size(numbers[1]);
    // A single entry makes the test below print the usage text: "100 50" has two valid sizes in
    // the wrong order and ends there.
    if (!small || !large || *large <= *small) numbers = {"bad"};
    if (small && large) {
      sizes[0] = *small;
      sizes[1] = *large;
    }
  }
  if (!numbers.empty() && numbers.size() != 2) {
    std::fprintf(stderr,
                 "usage: %s [--json|--text|--pty]... [SMALL LARGE]   (file counts, SMALL < LARGE, default 10000 "
                 "100000)\n",
                 argv[0]);
    return 2;
  }
  bool all_ok = true;
  // run_mode stands before the && so that it runs even after an earlier mode failed.
  // /proc/self/exe names the running program whatever the current directory or argv[0] is.
  for (Mode mode : modes) all_ok = run_mode("/proc/self/exe", mode, sizes) && all_ok;
  if (std::find(modes.begin(), modes.end(), Mode::Pty) != modes.end()) {
    all_ok = compare_pty_with_json("/proc/self/exe", sizes) && all_ok;
  }
  return all_ok ? 0 : 1;
}
