// The Ctrl+C watcher of a compress run.
#pragma once

#include <asio/awaitable.hpp>

#include "base/cancel_signal.h"

namespace vellamora {

// The first Ctrl+C sets the signal; a second one ends the process with exit code 130. It
// listens from the first time the runtime runs it, not from its spawn, so until the run first
// waits Ctrl+C keeps its default effect (a run blocked reading a contract from standard input
// can still be stopped).
asio::awaitable<void> watch_ctrl_c(CancelSender sender);

}  // namespace vellamora
