// The compress arm: runs the job with Ctrl+C handling and prints its report or error.
#pragma once

#include <memory>

#include <asio/awaitable.hpp>

#include "base/cancel_signal.h"
#include "job/options.h"
#include "output/console_printer.h"

namespace vellamora {

asio::awaitable<int> run_compress_command(JobOptions options);

// Hands Ctrl+C (`pressed`) on to the job once the progress line's pending redraw is dropped.
// Ends, and so closes the job's signal, when the watcher has gone.
asio::awaitable<void> pass_on_ctrl_c(CancelReceiver pressed, CancelSender job, std::weak_ptr<ConsolePrinter> printer);

}  // namespace vellamora
