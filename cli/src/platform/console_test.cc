// Writes to standard output and error when the stream is a non-blocking pipe, which whoever
// shares it may have set: a full pipe makes the writer wait, as a blocking one does.

#include "platform/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace vellamora::platform {
namespace {

// Far more than any pipe holds, in a pattern where a lost or repeated piece shows.
std::string patterned(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i / 7 + i) % 26);
  return text;
}

// A reader slower than the writer, so the pipe keeps filling up.
void pause_now_and_then(std::size_t reads) {
  if (reads % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

#if !defined(_WIN32)

struct Stream {
  const char* name;
  int fd;
  bool (*write)(std::string_view);
};
const Stream kStreams[] = {{"stdout", STDOUT_FILENO, write_stdout}, {"stderr", STDERR_FILENO, write_stderr}};

// Puts a pipe with a non-blocking write end in place of the stream until destroyed. Nothing
// may be printed on the stream meanwhile, so checks come after.
class NonBlockingPipe {
 public:
  explicit NonBlockingPipe(int stream) : stream_(stream) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    read_end_ = ends[0];
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);  // the smallest pipe, so the writer waits often
    saved_ = ::dup(stream);
    ::dup2(ends[1], stream);
    ::close(ends[1]);
  }
  ~NonBlockingPipe() {
    restore();
    if (read_end_ >= 0) ::close(read_end_);
  }
  bool ok() const { return read_end_ >= 0 && saved_ >= 0; }
  int read_end() const { return read_end_; }
  void close_read_end() {
    ::close(read_end_);
    read_end_ = -1;
  }
  // The stream is itself again, and the reader sees the end of the pipe.
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, stream_);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  int stream_;
  int read_end_ = -1;
  int saved_ = -1;
};

TEST(NonBlockingStream, EveryByteArrivesInOrder) {
  const std::string text = patterned(1 << 20);
  for (const Stream& stream : kStreams) {
    SCOPED_TRACE(stream.name);
    NonBlockingPipe pipe(stream.fd);
    ASSERT_TRUE(pipe.ok());
    std::string received;
    std::thread reader([&] {
      char chunk[4096];
      for (std::size_t reads = 0;; ++reads) {
        ssize_t n = ::read(pipe.read_end(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        received.append(chunk, static_cast<std::size_t>(n));
        pause_now_and_then(reads);
      }
    });
    bool written = stream.write(text.substr(0, 10)) && stream.write(text.substr(10));
    pipe.restore();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text) << "the bytes differ from the first at "
                                  << std::mismatch(received.begin(), received.end(), text.begin(), text.end())
                                         .first - received.begin();
  }
}

// A signal that reaches the writer while it waits on the full pipe is no failure: the write
// goes on once the reader takes the bytes.
TEST(NonBlockingStream, ASignalWhileTheWriterWaitsIsNoFailure) {
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};  // no SA_RESTART: the wait is interrupted
  struct sigaction previous {};
  ::sigaction(SIGUSR1, &quiet, &previous);
  const std::string text = patterned(1 << 18);
  NonBlockingPipe pipe(STDOUT_FILENO);
  ASSERT_TRUE(pipe.ok());
  const pthread_t writer_thread = ::pthread_self();
  std::string received;
  std::thread reader([&] {
    // The writer fills the pipe and waits; signal it a few times before reading anything.
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::pthread_kill(writer_thread, SIGUSR1);
    }
    char chunk[4096];
    for (;;) {
      ssize_t n = ::read(pipe.read_end(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      received.append(chunk, static_cast<std::size_t>(n));
    }
  });
  const bool written = write_stdout(text);
  pipe.restore();
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(written);
  EXPECT_TRUE(received == text);
}

TEST(NonBlockingStream, AReaderThatLeavesWhileTheWriterWaitsFailsTheWrite) {
  // Without the process's own start-up, a write to a pipe nobody reads would end the test.
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  for (const Stream& stream : kStreams) {
    SCOPED_TRACE(stream.name);
    NonBlockingPipe pipe(stream.fd);
    ASSERT_TRUE(pipe.ok());
    std::thread reader([&] {
      char chunk[4096];
      for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (::read(pipe.read_end(), chunk, sizeof chunk) <= 0) break;
      }
      pipe.close_read_end();
    });
    bool written = stream.write(patterned(1 << 20));
    std::string why = last_write_error();
    pipe.restore();
    reader.join();
    EXPECT_FALSE(written);
    EXPECT_NE(why.find("(os error 32)"), std::string::npos) << why;
  }
  ::signal(SIGPIPE, previous);
}

#else

// The server end of a named pipe in no-wait mode, put in place of the standard handle until
// destroyed. Nothing may be printed on the stream meanwhile, so checks come after.
class NoWaitPipe {
 public:
  explicit NoWaitPipe(DWORD which) : which_(which), saved_(::GetStdHandle(which)) {
    std::wstring name = L"\\\\.\\pipe\\vellamora-nowait-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                        std::to_wstring(which);
    write_end_ = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096,
                                    0, nullptr);
    if (write_end_ == INVALID_HANDLE_VALUE) return;
    read_end_ = ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (read_end_ == INVALID_HANDLE_VALUE) return;
    ::ConnectNamedPipe(write_end_, nullptr);  // the reader is there already
    ::SetStdHandle(which_, write_end_);
  }
  ~NoWaitPipe() {
    restore();
    if (read_end_ != INVALID_HANDLE_VALUE) ::CloseHandle(read_end_);
  }
  bool ok() const { return write_end_ != INVALID_HANDLE_VALUE && read_end_ != INVALID_HANDLE_VALUE; }
  HANDLE read_end() const { return read_end_; }
  // Fills the pipe; whether it then takes nothing and says so. A host whose pipe takes a whole
  // MiB without filling up has nothing to show here.
  bool fill_until_it_takes_nothing() {
    const std::string piece(512, 'x');
    while (filled_ < (1u << 20)) {
      DWORD written = 0;
      if (!::WriteFile(write_end_, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr)) return false;
      if (written == 0) return filled_ > 0;
      filled_ += written;
    }
    return false;
  }
  DWORD filled() const { return filled_; }
  // The stream is itself again, and the reader sees the end of the pipe.
  void restore() {
    if (write_end_ == INVALID_HANDLE_VALUE) return;
    ::SetStdHandle(which_, saved_);
    ::CloseHandle(write_end_);
    write_end_ = INVALID_HANDLE_VALUE;
  }

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE write_end_ = INVALID_HANDLE_VALUE;
  HANDLE read_end_ = INVALID_HANDLE_VALUE;
  DWORD filled_ = 0;
};

struct Stream {
  const char* name;
  DWORD which;
  bool (*write)(std::string_view);
};
const Stream kStreams[] = {{"stdout", STD_OUTPUT_HANDLE, write_stdout}, {"stderr", STD_ERROR_HANDLE, write_stderr}};

TEST(NonBlockingStream, EveryByteArrivesInOrder) {
  const std::string text = patterned(1 << 20);
  for (const Stream& stream : kStreams) {
    SCOPED_TRACE(stream.name);
    NoWaitPipe pipe(stream.which);
    ASSERT_TRUE(pipe.ok()) << ::GetLastError();
    if (!pipe.fill_until_it_takes_nothing()) GTEST_SKIP() << "this host's pipe in no-wait mode never filled up";
    std::string received;
    std::thread reader([&] {
      char chunk[4096];
      for (std::size_t reads = 0;; ++reads) {
        DWORD n = 0;
        if (!::ReadFile(pipe.read_end(), chunk, sizeof chunk, &n, nullptr) || n == 0) return;
        received.append(chunk, n);
        pause_now_and_then(reads);
      }
    });
    bool written = stream.write(text.substr(0, 10)) && stream.write(text.substr(10));
    pipe.restore();
    reader.join();
    EXPECT_TRUE(written);
    // What filled the pipe first, then the text.
    ASSERT_EQ(received.size(), pipe.filled() + text.size());
    EXPECT_EQ(received.substr(0, pipe.filled()), std::string(pipe.filled(), 'x'));
    EXPECT_TRUE(received.compare(pipe.filled(), std::string::npos, text) == 0);
  }
}

#endif

}  // namespace
}  // namespace vellamora::platform
