// The compress arm: runs the job with Ctrl+C handling and prints its report or error.
#pragma once

#include <asio/awaitable.hpp>

#include "job/options.h"

namespace vellamora {

asio::awaitable<int> run_compress_command(JobOptions options);

}  // namespace vellamora
