#include "platform/stream_reads.h"

namespace vellamora::platform {
namespace {

// The first read that is not a pipe's read of no bytes.
RawRead read_some(StreamKind kind, const RawReader& read, char* data, std::size_t size) {
  for (;;) {
    RawRead got = read(data, size);
    // On a pipe, no bytes is the writer's zero-length write: read on.
    if (got.kind != RawRead::Kind::Bytes || got.count > 0 || kind != StreamKind::Pipe) return got;
  }
}

}  // namespace

std::ptrdiff_t read_chunk(StreamKind kind, const RawReader& read, char* data, std::size_t size) {
  RawRead got = read_some(kind, read, data, size);
  if (got.kind == RawRead::Kind::Failed) return -1;
  if (got.kind == RawRead::Kind::End) return 0;
  return static_cast<std::ptrdiff_t>(got.count);
}

Result<std::string, ReadFailure> read_to_end(StreamKind kind, const RawReader& read, std::size_t max_bytes,
                                             std::size_t expected_bytes) {
  std::string data;
  data.reserve(expected_bytes < max_bytes ? expected_bytes : max_bytes);
  char chunk[65536];
  for (;;) {
    RawRead got = read_some(kind, read, chunk, sizeof chunk);
    if (got.kind == RawRead::Kind::Failed) return ReadFailure{false, got.error};
    if (got.kind == RawRead::Kind::End || got.count == 0) return data;
    if (got.count > max_bytes - data.size()) return ReadFailure{true, 0};
    data.append(chunk, got.count);
  }
}

}  // namespace vellamora::platform
