// Lines of standard input for a server that must not block its runtime thread: a reader
// thread does the blocking reads (standard input may be a pipe, a file or a terminal, and an
// anonymous pipe on Windows has no overlapped reads) and hands whole lines to the runtime.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "platform/shortage.h"

namespace vellamora::platform {

struct InputLine {
  enum class Kind {
    Line,     // `text` is the line without its "\n" and one "\r" before it
    TooLong,  // a line longer than the limit, skipped up to its line feed
    End,      // the input ended
    Failed,   // reading failed
  };
  Kind kind = Kind::End;
  std::string text;
};

// Reads up to `size` bytes into `data`: the count, 0 at the end of the input, -1 on failure.
using ChunkSource = std::function<std::ptrdiff_t(char* data, std::size_t size)>;

// Reads the process's standard input (bytes as they come, no text translation).
std::ptrdiff_t read_stdin_chunk(char* data, std::size_t size);

class InputLines {
 public:
  // Starts the reader thread on `source`, made by `make_reader` (std::thread by default) and
  // made again while the system cannot make one for a moment. With no thread even then, the
  // input reads as Failed, as a read that fails does. A last line without "\n" is still a
  // line.
  InputLines(const asio::any_io_executor& executor, std::size_t max_line_bytes, ChunkSource source,
             const ThreadMaker& make_reader = {});
  // The reader thread is left to itself: a blocking read cannot be taken back. It stops at
  // its next line or at the end of the input, and never touches the runtime once this is gone.
  ~InputLines();
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line; once End or Failed has been given, every later call gives it again.
  // One caller at a time, on the runtime thread.
  asio::awaitable<InputLine> next();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace vellamora::platform
