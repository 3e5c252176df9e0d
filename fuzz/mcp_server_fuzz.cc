// Any bytes as lines to the MCP server, the tasks they start run to their end with no app to
// reach: every line the server writes is one whole JSON-RPC message, and no id is answered more
// often than requests carried it. An empty input line lets the started tasks take one step
// before the next line is read.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/clock.h"
#include "base/json_reader.h"
#include "base/mcp_mode.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "mcp/mcp_testing.h"
#include "mcp/server.h"

namespace {

using vellamora::Json;

// Time that passes only in sleeps: a wait of the app link costs nothing.
class VirtualClock final : public vellamora::Clock {
 public:
  time_point now() override { return now_; }
  asio::awaitable<void> sleep(duration length) override {
    now_ += length;
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }

 private:
  time_point now_ = time_point{} + std::chrono::hours(1);
};

std::string runtime_folder;

void remove_runtime_folder() { ::rmdir(runtime_folder.c_str()); }

[[noreturn]] void fail(const char* why, std::string_view line) {
  std::fprintf(stderr, "mcp_server_fuzz: %s: %.*s\n", why, static_cast<int>(line.size()), line.data());
  std::abort();
}

// Checks one line the server wrote, counting the answers per id.
void check_output(std::string_view text, const std::map<std::string, int>& sent, int unreadable,
                  std::map<std::string, int>& answered, int& parse_errors) {
  std::optional<Json> message = vellamora::read_json_text(text);
  if (!message || !message->is_object()) fail("not one JSON object", text);
  const std::string* version = vellamora::json_string_at(*message, "jsonrpc");
  if (!version || *version != "2.0") fail("no \"jsonrpc\":\"2.0\"", text);
  const Json* id = vellamora::json_find(*message, "id");
  const bool has_result = vellamora::json_find(*message, "result") != nullptr;
  const Json* error = vellamora::json_find(*message, "error");
  const Json* method = vellamora::json_find(*message, "method");
  if (!id) {
    if (!method || !method->is_string() || has_result || error) fail("neither an answer nor a notification", text);
    return;
  }
  if (method || has_result == (error != nullptr)) fail("an answer needs exactly one of result and error", text);
  if (error) {
    const Json* code = vellamora::json_find(*error, "code");
    if (!code || !code->is_number_integer()) fail("an error without its code", text);
    if (code->get<std::int64_t>() == -32700) {
      if (!id->is_null()) fail("a parse error answers no id", text);
      if (++parse_errors > unreadable) fail("more parse errors than unreadable lines", text);
      return;
    }
  }
  const std::string key = vellamora::call_key(*id);
  auto carried = sent.find(key);
  if (++answered[key] > (carried == sent.end() ? 0 : carried->second)) fail("an id answered more often than sent", text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No app to reach and none to start: an empty folder for the pipe and the settings snapshot,
  // and an app program that is not there.
  char folder[] = "/tmp/vellamora-mcp-fuzz-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  runtime_folder = folder;
  std::atexit(remove_runtime_folder);
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  ::setenv("APPDATA", folder, 1);
  ::setenv("USERNAME", "fuzz", 1);
  ::setenv("VELLAMORA_APP", (runtime_folder + "/no-such-app").c_str(), 1);
  vellamora::mcp_mode.store(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  vellamora::testing::RecordingServer recording;
  VirtualClock clock;
  recording.server->clock = &clock;

  std::map<std::string, int> sent;  // call_key of an id to the number of lines that carried it
  int unreadable = 0;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      recording.io.poll_one();
      continue;
    }
    // As on standard input: what is not UTF-8 ends the server.
    if (!vellamora::is_valid_utf8(line)) break;
    if (std::optional<Json> message = vellamora::read_json_text(line)) {
      const Json* id = message->is_object() ? vellamora::json_find(*message, "id") : nullptr;
      if (id) ++sent[vellamora::call_key(*id)];
    } else if (!vellamora::trim_unicode(line).empty()) {
      ++unreadable;
    }
    vellamora::handle_mcp_line(recording.server, line);
  }
  recording.io.run();

  if (!recording.pending.empty()) fail("a message without its line end", recording.pending);
  std::map<std::string, int> answered;
  int parse_errors = 0;
  for (const std::string& text : recording.lines) check_output(text, sent, unreadable, answered, parse_errors);
  return 0;
}
