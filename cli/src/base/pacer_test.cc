/*
 * Drives the pacer through scripted changes, flushes and drops on a manual clock, and checks which
 * values get written at which millisecond. The fixture steps the clock and polls the runtime by
 * hand, so no test waits in real time. A table of cases covers the pacing itself. The remaining
 * tests cover the holding state, a pacer or runtime that ends while the timer sleeps, and pacing
 * with no interval.
 */
#include "base/pacer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "testing/manual_clock.h"

namespace vellamora {
namespace {

using std::chrono::milliseconds;

// The clock first: it outlives the runtime's sleeping tasks.
struct Paced {
  testing::ManualClock clock;
  asio::io_context io;
  int value = 0;  // what a write writes; below 0 it writes nothing
  std::vector<std::string> writes;  // "<ms>:<value>"
  int elapsed_ms = 0;
  // Last, so it is destroyed before the members its callback uses; optional, so a test can end it
  // early.
  std::optional<Pacer> pacer;

  Paced() {
    pacer.emplace(PaceSettings{io.get_executor(), &clock, kProgressInterval}, [this] {
      if (value < 0) return false;
      writes.push_back(std::to_string(elapsed_ms) + ":" + std::to_string(value));
      return true;
    });
  }
  void run() {
    // A poll that runs out of work leaves the context stopped, and without the restart later polls
    // would run nothing.
    io.restart();
    io.poll();
  }
  // A millisecond at a time, so a timer is seen to write at its very deadline.
  void until(int ms) {
    while (elapsed_ms < ms) {
      ++elapsed_ms;
      clock.advance(milliseconds(1));
      run();
    }
  }
};

struct Step {
  int at_ms;
  char action;  // 'c' the value changes to `value`, 'f' flush, 'd' drop
  int value = 0;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> writes;
};

TEST(Pacer, WritesAtMostOncePerIntervalTheValueCurrentWhenWritten) {
  std::vector<Step> stream;
  // Changes at 0, 30, ... 330. The timer due at 300 runs inside until(300), before the step at 300
  // sets its value, so it writes 270; the changes at 300 and 330 then wait for 400.
  for (int at = 0; at <= 330; at += 30) stream.push_back({at, 'c', at});
  const Case cases[] = {
      {"the first at once, then held until its interval is up, with the latest value",
       {{0, 'c', 1}, {10, 'c', 2}, {40, 'c', 3}},
       {"0:1", "100:3"}},
      {"a steady stream", stream, {"0:0", "100:90", "200:180", "300:270", "400:330"}},
      {"a change after a quiet interval goes out at once",
       {{0, 'c', 1}, {150, 'c', 2}, {250, 'c', 3}, {260, 'c', 4}},
       {"0:1", "150:2", "250:3", "350:4"}},
      {"two changes at one moment",
       {{0, 'c', 1}, {0, 'c', 2}, {0, 'c', 3}},
       {"0:1", "100:3"}},
      {"a flush writes what is held at once and starts the interval again",
       {{0, 'c', 1}, {50, 'c', 2}, {60, 'f'}, {70, 'c', 3}},
       {"0:1", "60:2", "160:3"}},
      {"a flush with nothing held writes nothing", {{0, 'c', 1}, {10, 'f'}, {200, 'f'}}, {"0:1"}},
      {"a dropped change is never written", {{0, 'c', 1}, {50, 'c', 2}, {60, 'd'}}, {"0:1"}},
      {"after a drop a change is paced as usual",
       {{0, 'c', 1}, {50, 'c', 2}, {60, 'd'}, {70, 'c', 3}, {230, 'c', 4}},
       {"0:1", "100:3", "230:4"}},
      {"a write that writes nothing starts no interval",
       {{0, 'c', -1}, {10, 'c', 2}, {50, 'c', -3}, {120, 'c', 4}},
       {"10:2", "120:4"}},
  };
  for (const Case& c : cases) {
    Paced paced;
    for (const Step& step : c.steps) {
      paced.until(step.at_ms);
      if (step.action == 'c') {
        paced.value = step.value;
        paced.pacer->changed();
      } else if (step.action == 'f') {
        paced.pacer->flush();
      } else {
        paced.pacer->drop();
      }
    }
    // Long enough for a held change to come due and its timer to end, which the checks below rely
    // on.
    paced.until(c.steps.back().at_ms + 500);
    EXPECT_EQ(paced.writes, c.writes) << c.name;
    EXPECT_FALSE(paced.pacer->holding()) << c.name;
    EXPECT_EQ(paced.clock.sleeping(), 0u) << c.name;
  }
}

TEST(Pacer, HoldsWhatWaitsForItsTimer) {
  Paced paced;
  paced.pacer->changed();
  EXPECT_FALSE(paced.pacer->holding());
  paced.pacer->changed();
  EXPECT_TRUE(paced.pacer->holding());
  paced.until(99);
  EXPECT_TRUE(paced.pacer->holding());
  paced.until(100);
  EXPECT_FALSE(paced.pacer->holding());
}

TEST(Pacer, NothingIsWrittenOnceItIsGone) {
  Paced paced;
  paced.value = 1;
  paced.pacer->changed();
  paced.until(10);
  paced.value = 2;
  paced.pacer->changed();
  // Spawning only queues the timer task; it reaches its sleep once the runtime is polled.
  paced.run();  // its timer now sleeps
  ASSERT_EQ(paced.clock.sleeping(), 1u);
  paced.pacer.reset();
  // The timer wakes at 100, finds the pacer gone and ends without writing 2.
  paced.until(300);
  EXPECT_EQ(paced.writes, (std::vector<std::string>{"0:1"}));
  EXPECT_EQ(paced.clock.sleeping(), 0u);
}

TEST(Pacer, TheRuntimeMayEndWhileItsTimerSleeps) {
  testing::ManualClock clock;
  int writes = 0;
  {
    asio::io_context io;
    // Declared after the runtime, so the pacer goes first and the runtime then destroys the
    // suspended timer task, which takes its sleep off the clock. The second change is still held
    // at that point, so the count stays at 1.
    Pacer pacer(PaceSettings{io.get_executor(), &clock, kProgressInterval}, [&] { return ++writes > 0; });
    pacer.changed();
    pacer.changed();
    io.poll();
    EXPECT_EQ(clock.sleeping(), 1u);
  }
  EXPECT_EQ(clock.sleeping(), 0u);
  EXPECT_EQ(writes, 1);
}

TEST(Pacer, WithoutAnIntervalEveryChangeIsWrittenAtOnceWithoutARuntime) {
  int writes = 0;
  // Default settings have a zero interval and no executor: each change calls the write directly
  // and is never marked held, which leaves the flush nothing to do.
  Pacer pacer(PaceSettings{}, [&] {
    ++writes;
    return true;
  });
  for (int i = 0; i < 3; ++i) pacer.changed();
  EXPECT_EQ(writes, 3);
  EXPECT_FALSE(pacer.holding());
  pacer.flush();
  EXPECT_EQ(writes, 3);
}

}  // namespace
}  // namespace vellamora
