/*
 * Drives CallSlots on a hand-polled io_context, with no threads or real waiting. Each call logs
 * whether it got to start, so the tests can compare the order of events as well as the slot and
 * byte counts.
 */
#include "mcp/call_slots.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "mcp/server_state.h"

namespace vellamora {
namespace {

struct Calls {
  asio::io_context io;
  CallSlots slots{2, 100};
  std::vector<std::string> events;

  void start(const std::string& name, std::size_t bytes, std::shared_ptr<CallGate> gate = nullptr) {
    asio::co_spawn(
        io,
        [this, name, bytes, gate]() -> asio::awaitable<void> {
          const bool granted = co_await slots.acquire(bytes, gate);
          events.push_back(name + (granted ? " starts" : " never starts"));
        },
        asio::detached);
    run();
  }
  void run() {
    // A context that ran out of work stays stopped until restarted. It is polled, not run, because
    // run would block on the timer of a call still waiting.
    io.restart();
    io.poll();
  }
};

TEST(CallSlots, CallsPastTheSlotsWaitInArrivalOrderWithinTheirBudget) {
  Calls calls;
  calls.start("a", 10);
  calls.start("b", 10);
  auto gate_d = std::make_shared<CallGate>();
  calls.start("c", 30);
  calls.start("d", 50, gate_d);
  EXPECT_EQ(calls.events, (std::vector<std::string>{"a starts", "b starts"}));
  EXPECT_EQ(calls.slots.waiting(), 2u);
  // The 30 of c and the 50 of d; a and b hold slots, so their bytes do not count.
  EXPECT_EQ(calls.slots.waiting_bytes(), 80u);
  // 80 + 21 passes the budget of 100, while 80 + 20 just meets it.
  EXPECT_TRUE(calls.slots.refuses(21));
  EXPECT_FALSE(calls.slots.refuses(20));

  calls.slots.release();
  calls.run();
  EXPECT_EQ(calls.events.back(), "c starts");
  // Cancelled while it waits: let go at once, its bytes no longer held.
  gate_d->cancelled = true;
  calls.slots.drop_cancelled();
  calls.run();
  EXPECT_EQ(calls.events.back(), "d never starts");
  EXPECT_EQ(calls.slots.waiting_bytes(), 0u);
  EXPECT_EQ(calls.slots.held(), 2u);
  // With nobody waiting, a call that finds a free slot is never refused.
  calls.slots.release();
  // One slot is free and the queue is empty, so the budget is not consulted.
  EXPECT_FALSE(calls.slots.refuses(1000));
  calls.start("e", 1000);
  EXPECT_EQ(calls.events.back(), "e starts");
}

TEST(CallSlots, ACancelledCallLeftInTheQueueIsPassedOver) {
  Calls calls;
  calls.start("a", 1);
  calls.start("b", 1);
  auto gate = std::make_shared<CallGate>();
  calls.start("c", 1, gate);
  calls.start("d", 1);
  gate->cancelled = true;  // not dropped: found at its turn
  // Held drops to 1, c is popped without taking the slot, and the same loop gives it to d.
  calls.slots.release();
  calls.run();
  EXPECT_EQ(calls.events, (std::vector<std::string>{"a starts", "b starts", "c never starts", "d starts"}));
  EXPECT_EQ(calls.slots.held(), 2u);
}

}  // namespace
}  // namespace vellamora
