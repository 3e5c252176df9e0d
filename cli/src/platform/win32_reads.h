// Reads of Win32 handles for the stream rules of stream_reads.h.
#pragma once

#include <windows.h>

#include "platform/stream_reads.h"

namespace vellamora::platform {

inline StreamKind stream_kind(HANDLE handle) {
  return ::GetFileType(handle) == FILE_TYPE_PIPE ? StreamKind::Pipe : StreamKind::Other;
}

inline RawRead read_handle(HANDLE handle, StreamKind kind, char* data, std::size_t size) {
  DWORD n = 0;
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (::ReadFile(handle, data, want, &n, nullptr)) {
    // No bytes from a pipe still connected is a zero-length write. A pipe that cannot say so
    // has ended: Wine gives a Unix pipe's end as no bytes, again and again.
    if (n == 0 && kind == StreamKind::Pipe && !::PeekNamedPipe(handle, nullptr, 0, nullptr, nullptr, nullptr)) {
      return {RawRead::Kind::End, 0, 0};
    }
    return {RawRead::Kind::Bytes, n, 0};
  }
  DWORD code = ::GetLastError();
  // A pipe whose writer has gone; the end of a file read with an offset.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {RawRead::Kind::End, 0, 0};
  return {RawRead::Kind::Failed, 0, code};
}

// Reads of the handle and their rules, by what the handle is.
inline Result<std::string, ReadFailure> read_handle_to_end(HANDLE handle, std::size_t max_bytes,
                                                          std::size_t expected_bytes = 0) {
  const StreamKind kind = stream_kind(handle);
  return read_to_end(
      kind, [handle, kind](char* data, std::size_t size) { return read_handle(handle, kind, data, size); },
      max_bytes, expected_bytes);
}

inline std::ptrdiff_t read_handle_chunk(HANDLE handle, char* data, std::size_t size) {
  const StreamKind kind = stream_kind(handle);
  return read_chunk(
      kind, [handle, kind](char* into, std::size_t room) { return read_handle(handle, kind, into, room); }, data,
      size);
}

}  // namespace vellamora::platform
