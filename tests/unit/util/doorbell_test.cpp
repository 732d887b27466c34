// The doorbell: one wake for a burst of rings, none lost, and the end once it is closed.
#include "util/doorbell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace vlz::util {
namespace {

using namespace std::chrono_literals;

// Waits `n` times and records each outcome.
asio::awaitable<std::vector<bool>> wait_n(Doorbell& bell, int n) {
  std::vector<bool> outcomes;
  for (int i = 0; i < n; ++i) outcomes.push_back(co_await bell.wait());
  co_return outcomes;
}

TEST(Doorbell, RingsWhileNobodyWaitsCountAsOneWake) {
  Doorbell bell;
  for (int i = 0; i < 5; ++i) bell.ring();
  asio::io_context io;
  auto first = asio::co_spawn(io, wait_n(bell, 1), asio::use_future);
  io.run();
  EXPECT_EQ(first.get(), std::vector<bool>{true});
  // Nothing rang since: the next wait parks until a ring.
  auto second = asio::co_spawn(io, wait_n(bell, 1), asio::use_future);
  io.restart();
  io.poll();
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
  bell.ring();
  io.restart();
  io.run();
  EXPECT_EQ(second.get(), std::vector<bool>{true});
}

// The rings that come after a wake began and before its waiter goes on belong to that wake; a ring
// after the waiter went on wakes it again.
TEST(Doorbell, RingsBeforeTheWokenWaiterGoesOnArePartOfItsWake) {
  Doorbell bell;
  asio::io_context io;
  auto waits = asio::co_spawn(io, wait_n(bell, 2), asio::use_future);
  io.poll();  // parked
  bell.ring();  // completes the wait by posting
  bell.ring();
  bell.ring();
  io.restart();
  io.poll();  // the first wake has gone on and the second wait is parked
  EXPECT_EQ(waits.wait_for(0s), std::future_status::timeout) << "the rings before the wake went on woke it twice";
  bell.ring();
  io.restart();
  io.run();
  EXPECT_EQ(waits.get(), (std::vector<bool>{true, true}));
}

TEST(Doorbell, CloseEndsAParkedWaitAndEveryLaterOne) {
  Doorbell bell;
  asio::io_context io;
  auto parked = asio::co_spawn(io, wait_n(bell, 1), asio::use_future);
  io.poll();
  bell.close();
  io.restart();
  io.run();
  EXPECT_EQ(parked.get(), std::vector<bool>{false});
  bell.ring();
  auto later = asio::co_spawn(io, wait_n(bell, 1), asio::use_future);
  io.restart();
  io.run();
  EXPECT_EQ(later.get(), std::vector<bool>{false});
}

// A ringer on another thread never leaves the waiter asleep with a ring pending, however the two
// interleave.
TEST(DoorbellConcurrency, EveryRingFromAnotherThreadIsFollowedByAWake) {
  for (int round = 0; round < 200; ++round) {
    Doorbell bell;
    asio::io_context io;
    std::atomic<int> seen{0};
    std::atomic<int> rung{0};
    auto waiter = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          while (co_await bell.wait()) seen = rung.load();
        },
        asio::use_future);
    std::thread io_thread([&] { io.run(); });
    for (int i = 1; i <= 50; ++i) {
      rung = i;
      bell.ring();
    }
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (seen.load() != 50 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(seen.load(), 50) << "round " << round;
    bell.close();
    io_thread.join();
    waiter.get();
  }
}

}  // namespace
}  // namespace vlz::util
