// What the integration tests share: a private folder, user name and environment per test,
// the stand-in app started and stopped around it, its log, and a runtime to run a test's
// coroutine on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/clock.h"
#include "base/job_events.h"
#include "base/json.h"

namespace vellamora::testing {

// Fails the test and leaves the coroutine: ASSERT_* cannot be used inside one.
#define CO_ASSERT(condition)                              \
  if (!(condition)) {                                     \
    ADD_FAILURE() << "Assertion failed: " #condition; \
    co_return;                                            \
  }

void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// The stand-in app's executable, as this host's programs name it.
std::string fake_app_path();

// Runs `body` on a runtime of its own until it ends.
void run(const std::function<asio::awaitable<void>()>& body);

// Time that passes only in sleeps, so limits of a minute are reached at once.
class VirtualClock final : public Clock {
 public:
  time_point now() override { return now_; }
  asio::awaitable<void> sleep(duration length) override {
    sleeps.push_back(length);
    now_ += length;
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
  duration elapsed() const { return now_ - start_; }
  std::vector<duration> sleeps;

 private:
  time_point start_ = time_point{} + std::chrono::hours(1);
  time_point now_ = start_;
};

// Keeps the Starting events it is given, with the time each came at.
class RecordingSink final : public ProgressSink {
 public:
  explicit RecordingSink(Clock* clock = nullptr) : clock_(clock) {}
  void on_job_event(const JobEvent& event) override {
    if (const auto* starting = std::get_if<job_event::Starting>(&event)) {
      starting_flags.push_back(starting->preparing_tools);
      if (clock_) times.push_back(clock_->now());
    } else {
      ++other_events;
    }
  }
  std::vector<bool> starting_flags;
  std::vector<Clock::time_point> times;
  int other_events = 0;

 private:
  Clock* clock_;
};

#if !defined(_WIN32)
// A socket listening at `path` as the user `listen_as` that never accepts, so its listen
// queue fills after `backlog` + 1 clients.
class SocketListener {
 public:
  SocketListener(const std::string& path, int backlog, unsigned listen_as);
  ~SocketListener();
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};
#endif

class BusyPipe;

class AppLinkTest : public ::testing::Test {
 protected:
  AppLinkTest();
  ~AppLinkTest() override;
  void SetUp() override;
  void TearDown() override;

  // Writes the scenario and names it in the environment, for an app started by the test or
  // by the command line itself.
  void use_scenario(const Json& scenario);
  // Starts the stand-in app with `scenario` and waits until it serves its pipe (or, for a
  // scenario without a pipe, until it has started).
  void start_app(const Json& scenario);
  // Makes the command line start the stand-in app itself when it needs the app.
  void let_command_line_start_app(const Json& scenario);

  // Makes the app's pipe busy, as a running app shows it while it takes other clients first:
  // on Windows a stand-in app with one pipe instance, held by a client of the test; on Linux
  // a socket that never accepts, its listen queue full.
  void make_pipe_busy();
  // Ends the busy spell: a fresh stand-in app with `scenario` serves the pipe.
  void free_busy_pipe(const Json& scenario = Json::object());
  // Ends it with the app gone: nothing serves the pipe.
  void remove_busy_pipe();

  std::vector<Json> log() const;
  // The messages the app received on connection `conn` (0: on every connection).
  std::vector<Json> received(int conn = 0) const;
  // The exact text of the lines the app received.
  std::vector<std::string> received_text(int conn = 0) const;
  int count_events(const std::string& event) const;
  // How many times the command line started the stand-in app (with "--background").
  int background_starts() const;
  // Waits (up to 10 s) until `done` holds.
  bool wait_for(const std::function<bool()>& done) const;

  std::string path(const std::string& name) const;

  std::filesystem::path folder_;
  std::string user_;
  std::string log_path_;
  std::unique_ptr<BusyPipe> busy_pipe_;
};

}  // namespace vellamora::testing
