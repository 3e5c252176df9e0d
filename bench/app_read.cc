// How much reading app messages costs over copying the same bytes: a 50 MB reply line and
// a stream of 1,000,000 small event lines go through read_app_message, and the same bytes
// through the same kind of connection with plain reads of the same size, copied and not
// parsed. The sender runs on a thread of its own and writes in large pieces, so both runs
// measure the receiving side. Prints the best of a few runs of each.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include "client/session.h"

namespace {

using vellamora::AppSession;
using vellamora::Json;
using Seconds = std::chrono::duration<double>;

struct Payload {
  const char* name;
  std::string bytes;
  std::size_t messages;
};

Payload big_reply() {
  // A getLogs-like reply: one object holding many log lines.
  std::string text = "{\"type\":\"logs\",\"lines\":[";
  std::size_t i = 0;
  while (text.size() < 50u * 1000 * 1000) {
    if (i) text += ',';
    text += "\"2024-05-01T10:00:00.000Z info Compressed C:\\\\Users\\\\me\\\\Videos\\\\clip" + std::to_string(i++) +
            ".mov to 12.3 MB in 4.2 s\"";
  }
  text += "]}\n";
  return {"one 50 MB reply line", std::move(text), 1};
}

Payload event_stream() {
  std::string text;
  text.reserve(60u * 1000 * 1000);
  const std::size_t count = 1000000;
  for (std::size_t i = 0; i < count; ++i) {
    std::string id = "f" + std::to_string(i % 500);
    if (i % 50 == 49) {
      text += "{\"type\":\"file\",\"item\":{\"id\":\"" + id + "\",\"status\":\"saved\",\"outputSize\":" +
              std::to_string(1000 + i) + "}}\n";
    } else {
      text += "{\"type\":\"progress\",\"id\":\"" + id + "\",\"progress\":" + std::to_string(i % 101) + "}\n";
    }
  }
  return {"1,000,000 small event lines", std::move(text), count};
}

// Runs `receive` on a runtime of its own against a sender thread that writes `bytes`.
template <class Receive>
double timed_transfer(const std::string& bytes, Receive receive) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  asio::io_context runtime(1);
  vellamora::platform::PipeStream socket(runtime);
  socket.assign(asio::local::stream_protocol(), pair[0]);
  auto started = std::chrono::steady_clock::now();
  std::thread sender([&bytes, fd = pair[1]] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, std::min<std::size_t>(1 << 16, bytes.size() - done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  asio::co_spawn(runtime, receive(std::move(socket)), asio::detached);
  runtime.run();
  double seconds = Seconds(std::chrono::steady_clock::now() - started).count();
  sender.join();
  return seconds;
}

double read_messages(const Payload& payload, std::size_t& checksum) {
  return timed_transfer(payload.bytes, [&](vellamora::platform::PipeStream socket) -> asio::awaitable<void> {
    AppSession session(std::move(socket));
    for (std::size_t i = 0; i < payload.messages; ++i) {
      vellamora::Result<Json> message = co_await vellamora::read_app_message(session);
      if (!message) {
        std::fprintf(stderr, "read failed: %s\n", message.error().message.c_str());
        std::abort();
      }
      checksum += message->size();
    }
  });
}

double copy_bytes(const Payload& payload, std::size_t& checksum) {
  return timed_transfer(payload.bytes, [&](vellamora::platform::PipeStream socket) -> asio::awaitable<void> {
    std::vector<char> buffer(8192);
    std::vector<char> copy(8192);
    std::size_t total = 0;
    while (total < payload.bytes.size()) {
      std::size_t n = co_await socket.async_read_some(asio::buffer(buffer), asio::use_awaitable);
      std::memcpy(copy.data(), buffer.data(), n);
      checksum += static_cast<unsigned char>(copy[n / 2]);
      total += n;
    }
  });
}

}  // namespace

int main() {
  const int rounds = 3;
  std::printf("%-30s %10s %12s %12s %8s\n", "workload", "MB", "read ms", "copy ms", "ratio");
  for (Payload payload : {big_reply(), event_stream()}) {
    double best_read = 1e9;
    double best_copy = 1e9;
    std::size_t checksum = 0;
    for (int round = 0; round < rounds; ++round) {
      best_copy = std::min(best_copy, copy_bytes(payload, checksum));
      best_read = std::min(best_read, read_messages(payload, checksum));
    }
    std::printf("%-30s %10.1f %12.1f %12.1f %8.2f\n", payload.name, payload.bytes.size() / 1e6, best_read * 1e3,
                best_copy * 1e3, best_read / best_copy);
    if (checksum == 0) std::printf("(no data)\n");
  }
  return 0;
}
