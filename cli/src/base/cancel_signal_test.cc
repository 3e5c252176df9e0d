/*
 * Checks that the receiving side of a cancel signal misses neither a send nor the loss of its
 * sender. Each test makes a connected pair, and those that wait run coroutines on a local
 * io_context. io.run() drives them on the test's own thread and returns when no work is left, so
 * results are read afterwards without locks.
 */
#include "base/cancel_signal.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

namespace vellamora {
namespace {

using Change = CancelReceiver::Change;

TEST(CancelSignal, ValueSetBeforeWaitingCounts) {
  auto [sender, receiver] = make_cancel_signal();
  EXPECT_FALSE(receiver.value());
  // The send raises the version to 1 while the receiver has seen 0, so changed() later finishes
  // without waiting.
  EXPECT_TRUE(sender.send(true));
  asio::io_context io;
  // Starts as the opposite of the expected result, so a coroutine that never finished would fail
  // the test.
  Change seen = Change::Closed;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { seen = co_await receiver.changed(); }, asio::detached);
  io.run();
  EXPECT_EQ(seen, Change::Changed);
  EXPECT_TRUE(receiver.value());
}

TEST(CancelSignal, WaiterWakesOnSendAndOnSenderGone) {
  asio::io_context io;
  auto [sender, receiver] = make_cancel_signal();
  std::vector<Change> seen;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    seen.push_back(co_await receiver.changed());
    seen.push_back(co_await receiver.changed());
  }, asio::detached);
  asio::co_spawn(io, [&, s = std::move(sender)]() mutable -> asio::awaitable<void> {
    // Each post gives the receiver a turn, so it can be waiting again before the next event.
    co_await asio::post(io, asio::use_awaitable);
    s.send(true);
    co_await asio::post(io, asio::use_awaitable);
    // The sender's state moves into gone, whose destructor marks the sender as lost and wakes the
    // waiter.
    CancelSender gone = std::move(s);
  }, asio::detached);
  io.run();
  EXPECT_EQ(seen, (std::vector<Change>{Change::Changed, Change::Closed}));
}

TEST(CancelSignal, SendFailsWhenReceiverIsGone) {
  auto [sender, receiver] = make_cancel_signal();
  { CancelReceiver dropped = std::move(receiver); }
  // The shared state still lives through the sender; it is the cleared receiver_alive flag that
  // makes send fail.
  EXPECT_FALSE(sender.send(true));
}

TEST(CancelSignal, AbandonedWaitLosesNoChange) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context io;
  auto [sender, receiver] = make_cancel_signal();
  int rounds = 0;
  Change last = Change::Closed;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    asio::steady_timer quick(io, std::chrono::milliseconds(1));
    // The timer wins; the signal wait is abandoned.
    co_await (quick.async_wait(asio::use_awaitable) || receiver.changed());
    ++rounds;
    sender.send(true);
    // The abandoned wait marked nothing as seen, so the send above is still pending here.
    last = co_await receiver.changed();
  }, asio::detached);
  io.run();
  EXPECT_EQ(rounds, 1);
  EXPECT_EQ(last, Change::Changed);
}

}  // namespace
}  // namespace vellamora
