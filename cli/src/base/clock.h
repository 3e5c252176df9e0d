// The monotonic clock and the sleeps of the app link's waits, behind an interface so that
// tests can run minutes of waiting in no time.
#pragma once

#include <chrono>

#include <asio/awaitable.hpp>

namespace vellamora {

class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() = 0;
  // Lets the runtime's other tasks run meanwhile.
  virtual asio::awaitable<void> sleep(duration length) = 0;
};

// std::chrono::steady_clock and the runtime's timers.
Clock& steady_clock();

}  // namespace vellamora
