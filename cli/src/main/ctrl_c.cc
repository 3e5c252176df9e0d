#include "main/ctrl_c.h"

#include <csignal>
#include <system_error>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/signal_set.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/console.h"

namespace vellamora {

asio::awaitable<void> watch_ctrl_c(CancelSender sender) {
  auto executor = co_await asio::this_coro::executor;
  // co_spawn runs a task inline up to its first wait: Ctrl+C keeps its default effect until
  // the run itself first waits (it may block reading a contract from standard input).
  co_await asio::post(executor, asio::use_awaitable);
  std::error_code failed;
  asio::signal_set interrupts(executor);
  interrupts.add(SIGINT, failed);
  if (failed) co_return;
  // The runtime thread may be stuck (a write to a reader that never reads): the second
  // Ctrl+C is then honoured where the signal arrives. The wait below stays for the rest.
  platform::exit_on_second_interrupt(130);
  co_await interrupts.async_wait(asio::redirect_error(asio::use_awaitable, failed));
  if (failed) co_return;
  sender.send(true);
  co_await interrupts.async_wait(asio::redirect_error(asio::use_awaitable, failed));
  if (failed) co_return;
  platform::exit_now(130);
}

}  // namespace vellamora
