#include "mcp/turn_pool.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

namespace vellamora {
namespace {

struct Connections {
  asio::io_context io;
  TurnPool pool{2};
  std::list<TurnPool::Waiter> waiters;  // stable places
  std::vector<std::string> events;

  TurnPool::Waiter& open(const std::string& name) {
    TurnPool::Waiter& waiter = waiters.emplace_back();
    asio::co_spawn(
        io,
        [this, name, &waiter]() -> asio::awaitable<void> {
          const bool granted = co_await pool.take(waiter);
          events.push_back(name + (granted ? " opens" : " never opens"));
        },
        asio::detached);
    run();
    return waiter;
  }
  void run() {
    io.restart();
    io.poll();
  }
};

TEST(TurnPool, ConnectionsPastTheTurnsWaitInArrivalOrder) {
  Connections c;
  c.open("a");
  c.open("b");
  c.open("c");
  c.open("d");
  EXPECT_EQ(c.events, (std::vector<std::string>{"a opens", "b opens"}));
  EXPECT_EQ(c.pool.held(), 2u);
  EXPECT_EQ(c.pool.waiting(), 2u);
  c.pool.give_back();
  c.run();
  EXPECT_EQ(c.events.back(), "c opens");
  EXPECT_EQ(c.pool.held(), 2u);
  EXPECT_EQ(c.pool.waiting(), 1u);
  c.pool.give_back();
  c.pool.give_back();
  c.run();
  EXPECT_EQ(c.events.back(), "d opens");
  EXPECT_EQ(c.pool.held(), 1u);
  EXPECT_EQ(c.pool.waiting(), 0u);
}

// A waiter let go leaves the queue at once, from wherever it stands, and the next turn given
// back passes it by.
TEST(TurnPool, AWaiterLetGoLeavesAtOnce) {
  Connections c;
  c.open("a");
  c.open("b");
  c.open("c");
  TurnPool::Waiter& d = c.open("d");
  c.open("e");
  c.pool.let_go(d);
  EXPECT_EQ(c.pool.waiting(), 2u);
  c.run();
  EXPECT_EQ(c.events.back(), "d never opens");
  c.pool.let_go(d);  // twice is once
  EXPECT_EQ(c.pool.waiting(), 2u);
  c.pool.give_back();
  c.pool.give_back();
  c.run();
  EXPECT_EQ(c.events, (std::vector<std::string>{"a opens", "b opens", "d never opens", "c opens", "e opens"}));
  EXPECT_EQ(c.pool.held(), 2u);
  EXPECT_EQ(c.pool.waiting(), 0u);
  // A waiter that holds its turn is not in the queue: letting it go changes nothing.
  c.pool.let_go(c.waiters.front());
  EXPECT_EQ(c.pool.held(), 2u);
}

}  // namespace
}  // namespace vellamora
