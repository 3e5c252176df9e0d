// The console's mode around a compress run, where Wine gives standard error a console (the
// Windows build runs these once more under a terminal of their own).
#if defined(_WIN32)
#include <windows.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <optional>

#include "main/compress_command.h"
#include "output/console_printer.h"

namespace vellamora {
namespace {

constexpr DWORD kEscapes = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING

class ConsoleMode : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!::GetConsoleMode(console_, &saved_)) {
      console_ = nullptr;
      if (std::getenv("VELLAMORA_EXPECT_CONSOLE")) FAIL() << "standard error is no console";
      GTEST_SKIP() << "standard error is no console here";
    }
    // As a console window starts: output processed, no escape sequences.
    ASSERT_TRUE(::SetConsoleMode(console_, (saved_ & ~kEscapes) | ENABLE_PROCESSED_OUTPUT));
    start_ = mode();
  }
  void TearDown() override {
    if (console_) ::SetConsoleMode(console_, saved_);
  }
  DWORD mode() const {
    DWORD now = 0;
    ::GetConsoleMode(console_, &now);
    return now;
  }
  HANDLE console_ = nullptr;
  DWORD saved_ = 0;
  DWORD start_ = 0;
};

TEST_F(ConsoleMode, APrinterTurnsEscapesOnUntilItIsGone) {
  {
    ConsolePrinter printer(false);
    EXPECT_EQ(mode(), start_ | kEscapes);
  }
  EXPECT_EQ(mode(), start_);
  {
    ConsolePrinter quiet(true);
    EXPECT_EQ(mode(), start_);
  }
}

TEST_F(ConsoleMode, ARunThatFailsPutsTheModeBack) {
  asio::io_context io;
  std::optional<int> code;
  // The run's Ctrl+C watcher stays pending: stop once the run has its code.
  asio::co_spawn(io, run_compress_command(JobOptions{}), [&](std::exception_ptr, int result) {
    code = result;
    io.stop();
  });
  io.run();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 2);
  EXPECT_EQ(mode(), start_);
}

}  // namespace
}  // namespace vellamora
#endif
