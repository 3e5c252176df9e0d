// Reading a stream to its end. A read of no bytes ends a file or a console; on a pipe it is
// only what a writer's zero-length write gives, and the pipe ends when its writer closes it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace vellamora::platform {

enum class StreamKind { Pipe, Other };

// One read of the system: some bytes (possibly none), the end (the writer of a pipe has
// gone), or a failure with the system's error code.
struct RawRead {
  enum class Kind { Bytes, End, Failed };
  Kind kind = Kind::Bytes;
  std::size_t count = 0;
  unsigned long error = 0;
};
using RawReader = std::function<RawRead(char* data, std::size_t size)>;

// Reads until there are bytes or the input ended, as a ChunkSource of stdin_lines.h gives
// them: the count, 0 at the end, -1 on failure.
std::ptrdiff_t read_chunk(StreamKind kind, const RawReader& read, char* data, std::size_t size);

struct ReadFailure {
  bool too_large = false;   // more than the limit
  unsigned long error = 0;  // otherwise the system's error code
};
// Everything up to the end, with room made for `expected_bytes` (up to the limit). More than
// `max_bytes` is too large, found without reading further.
Result<std::string, ReadFailure> read_to_end(StreamKind kind, const RawReader& read, std::size_t max_bytes,
                                             std::size_t expected_bytes = 0);

}  // namespace vellamora::platform
