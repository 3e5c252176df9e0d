// The client end of the app's named pipe. On Windows it is the named pipe itself; on Linux
// a Unix socket stands in for it.
#pragma once

#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/error_code.hpp>
#if defined(_WIN32)
#include <asio/windows/stream_handle.hpp>
#else
#include <asio/local/stream_protocol.hpp>
#endif

namespace vellamora::platform {

#if defined(_WIN32)
using PipeStream = asio::windows::stream_handle;
#else
using PipeStream = asio::local::stream_protocol::socket;
#endif

// The user part of the pipe name: USERNAME exactly as set, or empty when it is unset or
// not valid Unicode.
std::string pipe_user_name();

// What one open of the pipe gave: the stream, or none and whether a later open may succeed
// without the app being started.
struct PipeOpen {
  std::optional<PipeStream> stream;
  // Every instance is in use (Linux: the listen queue is full): the app runs, but has not yet
  // taken the connections that came before ours. Also set when this process is short of
  // descriptors or memory for one more connection: others of ours may free them.
  bool busy = false;
};

// Opens the client end of the pipe `name` ("\\.\pipe\..."), attached to `executor`. Never
// waits: no stream when nothing listens, when every instance is busy, when this process is
// short of descriptors or memory, or when the other end does not run as this process's own
// user (a stranger's pipe counts as no pipe).
PipeOpen open_pipe(const asio::any_io_executor& executor, const std::string& name);

// Whether a failed read or write means the other end closed the stream (the app quit),
// as opposed to some other failure.
bool is_end_of_stream(const asio::error_code& ec);

#if defined(_WIN32)
// The process serving the pipe runs as this process's user.
bool pipe_server_is_own_user(void* pipe_handle);
#else
// The socket standing in for the pipe: $XDG_RUNTIME_DIR/NAME when that variable is set and
// not empty, else /tmp/NAME, where NAME is the pipe name without "\\.\pipe\".
std::string pipe_socket_path(const std::string& name);
// The peer of a connected Unix socket runs under the user id `uid`.
bool socket_peer_has_uid(int fd, unsigned uid);
#endif

}  // namespace vellamora::platform
