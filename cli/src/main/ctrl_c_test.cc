#include "main/ctrl_c.h"

#include <csignal>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace vellamora {
namespace {

bool sigint_has_default_effect() {
#if defined(_WIN32)
  auto previous = std::signal(SIGINT, SIG_DFL);
  std::signal(SIGINT, previous);
  return previous == SIG_DFL;
#else
  struct sigaction current {};
  ::sigaction(SIGINT, nullptr, &current);
  return current.sa_handler == SIG_DFL;
#endif
}

// A run that blocks before its first wait (reading a contract from standard input) must still
// be stoppable by Ctrl+C, so the watcher may not take SIGINT over at its spawn.
TEST(CtrlCWatcher, ListensFromTheRunsFirstWaitAndSetsTheSignal) {
  ASSERT_TRUE(sigint_has_default_effect());
  bool spawned_default = false;
  bool listening = false;
  bool set = false;
  {
    asio::io_context io;
    auto [sender, receiver] = make_cancel_signal();
    asio::co_spawn(
        io,
        [&, s = std::move(sender)]() mutable -> asio::awaitable<void> {
          asio::co_spawn(io, watch_ctrl_c(std::move(s)), asio::detached);
          spawned_default = sigint_has_default_effect();
          co_await asio::post(io, asio::use_awaitable);  // the run's first wait
          listening = !sigint_has_default_effect();
          if (listening) {
            std::raise(SIGINT);
            set = co_await receiver.changed() == CancelReceiver::Change::Changed && receiver.value();
          }
          io.stop();  // the watcher still waits for a second Ctrl+C
        },
        asio::detached);
    io.run();
  }
  EXPECT_TRUE(spawned_default);
  EXPECT_TRUE(listening);
  EXPECT_TRUE(set);
  EXPECT_TRUE(sigint_has_default_effect());  // the watcher's frame went with the runtime
}

}  // namespace
}  // namespace vellamora
