// A server for the unit tests: its lines and log lines are kept instead of written.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>

#include "base/json.h"
#include "mcp/server_state.h"

namespace vellamora::testing {

struct RecordingServer {
  asio::io_context io;
  std::shared_ptr<McpServer> server;
  std::vector<std::string> lines;  // without their "\n"
  std::string pending;             // a line not yet ended
  std::vector<std::pair<std::string, std::string>> logs;

  explicit RecordingServer(const McpLimits& limits = {}) { set_limits(limits); }

  // A new server of these limits, recorded as before.
  void set_limits(const McpLimits& limits) {
    server = std::make_shared<McpServer>(limits);
    server->executor = io.get_executor();
    server->write = [this](std::string_view bytes) {
      for (char c : bytes) {
        if (c == '\n') {
          lines.push_back(std::move(pending));
          pending.clear();
        } else {
          pending += c;
        }
      }
    };
    server->log = [this](const char* level, std::string message) { logs.emplace_back(level, std::move(message)); };
  }

  Json line(std::size_t index) const { return *parse_json(lines.at(index), kJsonMaxDepth, WideIntegers::AsFloat).value; }
};

}  // namespace vellamora::testing
