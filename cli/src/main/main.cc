#include <exception>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "base/spawn.h"
#include "main/dispatch.h"
#include "platform/console.h"

namespace {

[[noreturn]] void internal_failure(std::exception_ptr failure) {
  // Nothing below the top level throws on purpose; this is the last line of defence.
  vellamora::platform::write_stderr("vellamora: internal error: " + vellamora::describe_exception(failure) + "\n");
  vellamora::platform::exit_now(101);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellamora;
  platform::init_process();

  std::optional<asio::io_context> runtime;
  try {
    runtime.emplace(1);
    // The I/O driver is otherwise made by the first I/O object, deep inside a command. Made
    // here, a failure stops the process before anything runs, and the standard streams are
    // in place, so its descriptors never take theirs.
    asio::steady_timer make_driver(*runtime);
  } catch (const std::exception& ex) {
    platform::write_stderr(std::string("Failed to start the async runtime: ") + ex.what() + "\n");
    platform::exit_now(101);
  }
  std::vector<std::string> words = platform::program_arguments(argc, argv);

  // The process ends as soon as the top level returns: the runtime is not shut down, and a task
  // still pending (a Ctrl+C watcher) is abandoned.
  asio::co_spawn(*runtime, run_cli(std::move(words)), [](std::exception_ptr failure, int result) {
    if (failure) internal_failure(failure);
    platform::exit_now(result);
  });
  try {
    runtime->run();
  } catch (...) {
    internal_failure(std::current_exception());
  }
  // Only a fault can leave the runtime without work while the top level still waits.
  platform::write_stderr("vellamora: internal error: the command stopped before it finished\n");
  platform::exit_now(101);
}
