// The top-level routine: parse the words, dispatch the command, return the exit code.
#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

namespace vellamora {

asio::awaitable<int> run_cli(std::vector<std::string> words);

struct JobOptions;
// The compress arm: runs the job with Ctrl+C handling and prints its report or error.
asio::awaitable<int> run_compress_command(JobOptions options);

}  // namespace vellamora
