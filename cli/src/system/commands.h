// The information and maintenance commands. Each asks the app one thing over a connection
// of its own, closes it, then prints the reply (as text, or the reply itself with --json) or
// the error, and returns the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "system/command.h"

namespace vellamora {

asio::awaitable<int> run_capabilities_command(bool json);
// The inputs are absolute paths; they are checked before the app is contacted.
asio::awaitable<int> run_inspect_command(std::vector<std::string> inputs, bool json);
asio::awaitable<int> run_cache_command(bool json);
asio::awaitable<int> run_logs_command(bool path_only, std::optional<std::uint64_t> tail, bool json);
asio::awaitable<int> run_history_command(HistoryCommand command);
asio::awaitable<int> run_queue_command(QueueCommand command);

}  // namespace vellamora
