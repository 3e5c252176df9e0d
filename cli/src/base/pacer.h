// Paces the writes of something that changes often (a progress value, a progress line): at
// most one write per interval, always of what is current when it is written; a change held
// back is written once its interval is up, by a timer on the clock, not by the next change.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "base/clock.h"

namespace vellamora {

// How far apart progress updates are, in MCP and on the console.
inline constexpr std::chrono::milliseconds kProgressInterval{100};

struct PaceSettings {
  // Where the timer of a held change runs; needed with an interval only.
  asio::any_io_executor executor;
  Clock* clock = nullptr;  // null: the steady clock
  // Zero: every change is written at once, and neither runtime nor clock is used.
  Clock::duration interval{};
};

class Pacer {
 public:
  // `write` writes what is current and says whether it wrote anything: only a write starts a
  // new interval. It is never called once the pacer is gone. The clock outlives the runtime's
  // tasks.
  Pacer(PaceSettings settings, std::function<bool()> write);
  ~Pacer();
  Pacer(const Pacer&) = delete;
  Pacer& operator=(const Pacer&) = delete;

  // Something new to write: written now when the interval since the last write is up, else
  // held until it is.
  void changed();
  // Writes what is held now, whatever the interval: before the end.
  void flush();
  // Forgets what is held; a later change is paced as usual.
  void drop();
  bool holding() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vellamora
