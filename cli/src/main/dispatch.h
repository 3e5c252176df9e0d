// The top-level routine: parse the words, dispatch the command, return the exit code.
#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

namespace vellamora {

asio::awaitable<int> run_cli(std::vector<std::string> words);

}  // namespace vellamora
