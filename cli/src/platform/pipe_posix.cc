/*
 * Reaches the app through a Unix socket: open_pipe turns the pipe name into a socket path,
 * connects without waiting, compares the peer's user id with ours and only then hands the
 * descriptor to an asio stream. Where it gives no stream, the busy flag tells whether trying again
 * may help.
 */
#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include <asio/error.hpp>

#include "base/utf8.h"
#include "platform/console.h"
#include "platform/pipe.h"

namespace vellamora::platform {

std::string pipe_user_name() {
  std::optional<std::string> name = get_env("USERNAME");
  if (!name || !is_valid_utf8(*name)) return std::string();
  return *name;
}

std::string pipe_socket_path(const std::string& name) {
  std::string_view leaf = name;
  constexpr std::string_view prefix = "\\\\.\\pipe\\";
  // A name without the prefix is used whole.
  if (leaf.substr(0, prefix.size()) == prefix) leaf.remove_prefix(prefix.size());
  std::optional<std::string> runtime = get_env("XDG_RUNTIME_DIR");
  std::string folder = runtime && !runtime->empty() ? *runtime : std::string("/tmp");
  // The folder cannot be empty here, as an empty variable has fallen back to /tmp, so back() is
  // valid.
  if (folder.back() != '/') folder += '/';
  return folder + std::string(leaf);
}

bool socket_peer_has_uid(int fd, unsigned uid) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  // A failed query, as for a descriptor of -1, counts as a different user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == uid;
}

namespace {

// Out of descriptors or kernel memory: ours to run short of, so a later open may succeed
// without the app being started.
bool is_own_shortage(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

}  // namespace

bool is_end_of_stream(const asio::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::broken_pipe || ec == asio::error::connection_reset;
}

PipeOpen open_pipe(const asio::any_io_executor& executor, const std::string& name) {
  std::string path = pipe_socket_path(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte must stay free for the terminating zero: with a sun_path of 108 bytes, the longest
  // path is 107. Trying again cannot help, so busy stays false.
  if (path.empty() || path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.data(), path.size());

  // Non-blocking, so a listener whose backlog is full refuses at once with EAGAIN instead of
  // waiting in connect().
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return {std::nullopt, is_own_shortage(errno)};
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // errno is read before close, which may overwrite it.
    bool busy = errno == EAGAIN || is_own_shortage(errno);
    ::close(fd);
    return {std::nullopt, busy};
  }
  // Comes before the stream exists, so no byte is exchanged with another user's process.
  if (!socket_peer_has_uid(fd, ::geteuid())) {
    ::close(fd);
    return {};
  }
  PipeStream stream(executor);
  asio::error_code ec;
  stream.assign(asio::local::stream_protocol(), fd, ec);
  // Until assign succeeds the descriptor is still ours to close; afterwards the stream closes it.
  if (ec) {
    ::close(fd);
    // The value can be compared with errno numbers only in the system category.
    return {std::nullopt, ec.category() == asio::system_category() && is_own_shortage(ec.value())};
  }
  return {std::move(stream)};
}

}  // namespace vellamora::platform
