// How much reading app messages costs over copying the same bytes: a 50 MB reply line, a
// 50 MB expand reply and a stream of 1,000,000 small event lines go through read_app_message
// (the tree path) and, where the compress run reads them, through its typed readers (the
// expand reply with read_files_reply, the events line by line with read_job_message, as the
// run follows them); the same bytes go through the same kind of connection with plain reads
// of the same size, copied and not parsed. The sender runs on a thread of its own and writes
// in large pieces, so every run measures the receiving side. Prints the best of a few runs
// of each, the tree path and the typed one side by side.
// Optional arguments: which workloads to run (logs, expand, events; default all), and
// --rounds=N (default 3) for a machine that is not quiet.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include "client/session.h"
#include "job/job_messages.h"

namespace {

using vellamora::AppSession;
using vellamora::Json;
using Seconds = std::chrono::duration<double>;

// How the typed path reads a workload; None: it has no typed reader (a reply that a command
// passes through keeps its tree).
enum class Typed { None, FilesReply, JobEvents };

struct Payload {
  const char* name;
  std::string bytes;
  std::size_t messages;
  Typed typed;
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
  return {"one 50 MB reply line", std::move(text), 1, Typed::None};
}

Payload expand_reply() {
  // What the app answers to the expand request of a large folder.
  std::string text = "{\"type\":\"expanded\",\"files\":[";
  std::size_t i = 0;
  const char* media[] = {"video", "image", "audio"};
  const char* extensions[] = {"mov", "jpg", "mp3"};
  while (text.size() < 50u * 1000 * 1000) {
    if (i) text += ',';
    std::string number = std::to_string(i);
    text += "{\"id\":\"f" + number + "\",\"path\":\"C:\\\\Users\\\\me\\\\Videos\\\\trip\\\\clip" + number + "." +
            extensions[i % 3] + "\",\"mediaType\":\"" + media[i % 3] + "\",\"relativeDir\":\"trip\"}";
    ++i;
  }
  text += "],\"unsupported\":[],\"unreadable\":[]}\n";
  return {"one 50 MB expand reply", std::move(text), 1, Typed::FilesReply};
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
  return {"1,000,000 small event lines", std::move(text), count, Typed::JobEvents};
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

// The compress run's own way: the expand reply read straight into its records, the events
// taken line by line from what is already received, with a wait only when none is.
double read_typed(const Payload& payload, std::size_t& checksum) {
  return timed_transfer(payload.bytes, [&](vellamora::platform::PipeStream socket) -> asio::awaitable<void> {
    AppSession session(std::move(socket));
    if (payload.typed == Typed::FilesReply) {
      vellamora::Result<std::string_view> line = co_await vellamora::read_app_line(session);
      vellamora::Result<vellamora::FilesReply> reply =
          line ? vellamora::read_files_reply(*line) : vellamora::Result<vellamora::FilesReply>(line.error());
      if (!reply) {
        std::fprintf(stderr, "read failed: %s\n", reply.error().message.c_str());
        std::abort();
      }
      checksum += reply->files.size();
      co_return;
    }
    for (std::size_t i = 0; i < payload.messages;) {
      std::optional<vellamora::Result<std::string_view>> line = session.try_read_line();
      if (!line) {
        co_await session.wait_for_data();
        continue;
      }
      vellamora::Result<vellamora::JobMessage> message =
          *line ? vellamora::read_job_message(**line) : vellamora::Result<vellamora::JobMessage>(line->error());
      if (!message) {
        std::fprintf(stderr, "read failed: %s\n", message.error().message.c_str());
        std::abort();
      }
      checksum += message->index();
      ++i;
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

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<Payload (*)()> makers;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (name.starts_with("--rounds=") && std::atoi(argv[i] + 9) > 0) {
      rounds = std::atoi(argv[i] + 9);
    } else if (name == "logs") {
      makers.push_back(big_reply);
    } else if (name == "expand") {
      makers.push_back(expand_reply);
    } else if (name == "events") {
      makers.push_back(event_stream);
    } else {
      std::fprintf(stderr, "usage: %s [logs] [expand] [events] [--rounds=N]\n", argv[0]);
      return 2;
    }
  }
  if (makers.empty()) makers = {big_reply, expand_reply, event_stream};
  std::printf("%-30s %8s %9s %9s %7s %9s %7s\n", "workload", "MB", "copy ms", "tree ms", "ratio", "typed ms", "ratio");
  for (Payload (*make)() : makers) {
    Payload payload = make();
    double best_tree = 1e9;
    double best_typed = 1e9;
    double best_copy = 1e9;
    std::size_t checksum = 0;
    for (int round = 0; round < rounds; ++round) {
      best_copy = std::min(best_copy, copy_bytes(payload, checksum));
      best_tree = std::min(best_tree, read_messages(payload, checksum));
      if (payload.typed != Typed::None) best_typed = std::min(best_typed, read_typed(payload, checksum));
    }
    std::printf("%-30s %8.1f %9.1f %9.1f %7.2f", payload.name, payload.bytes.size() / 1e6, best_copy * 1e3,
                best_tree * 1e3, best_tree / best_copy);
    if (payload.typed != Typed::None) {
      std::printf(" %9.1f %7.2f\n", best_typed * 1e3, best_typed / best_copy);
    } else {
      std::printf(" %9s %7s\n", "-", "(tree)");
    }
    if (checksum == 0) std::printf("(no data)\n");
  }
  return 0;
}
