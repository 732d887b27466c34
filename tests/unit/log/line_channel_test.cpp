/*
 * Tests LineChannel, a bounded queue of formatted lines with timestamps that carries data from
 * many senders to one receiver. try_send never blocks: when the queue is full it drops the new
 * line and counts it in dropped(). receive_all blocks until something is queued and then takes all
 * queued items. send_shutdown queues a shutdown marker behind the existing lines; it waits up to
 * the given timeout for room and returns false if none appears.
 */
#include "log/line_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vlz::log {
namespace {

using namespace std::chrono;

const json::SysTime kTime = sys_days{2026y / 3 / 7} + 12h;

TEST(LogLineChannel, DropsTheNewestBeyondCapacityWithoutWaiting) {
  LineChannel channel;  // the program's capacity, and no writer draining it
  ASSERT_EQ(LineChannel::kCapacity, 128'000U);
  // Fills exactly to capacity, and every send must succeed.
  for (std::size_t i = 0; i < LineChannel::kCapacity; ++i) ASSERT_TRUE(channel.try_send(std::to_string(i), kTime));

  // Timing the overflowing sends checks that try_send returns at once instead of waiting for room.
  const auto start = steady_clock::now();
  EXPECT_FALSE(channel.try_send("one too many", kTime));
  EXPECT_FALSE(channel.try_send("and another", kTime));
  EXPECT_LT(steady_clock::now() - start, 50ms);
  // Both rejected lines count as dropped, and the queue size stays at capacity.
  EXPECT_EQ(channel.dropped(), 2U);
  EXPECT_EQ(channel.size(), LineChannel::kCapacity);

  const auto items = channel.receive_all();
  ASSERT_EQ(items.size(), LineChannel::kCapacity);
  EXPECT_EQ(items.front().line, "0");
  EXPECT_EQ(items.back().line, "127999");  // the oldest lines stay, the newest went
  // Draining freed space, so the next send is accepted again.
  EXPECT_TRUE(channel.try_send("room again", kTime));
}

// receive_all blocks on an empty channel, so after 30ms the receiver must still be waiting.
TEST(LogLineChannel, ReceiverSleepsUntilALineArrives) {
  LineChannel channel;
  std::atomic<bool> received = false;
  std::thread receiver([&] {
    const auto items = channel.receive_all();
    received = items.size() == 1 && items.front().line == "wake";
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(received);
  channel.try_send("wake", kTime);
  receiver.join();
  EXPECT_TRUE(received);
}

TEST(LogLineChannel, ShutdownQueuesBehindTheLinesOrTimesOutWhenFull) {
  // With capacity 2, one line and the shutdown marker both fit, and the marker arrives after the
  // line.
  LineChannel channel(2);
  channel.try_send("a", kTime);
  ASSERT_TRUE(channel.send_shutdown(100ms));
  const auto items = channel.receive_all();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_FALSE(items[0].shutdown);
  EXPECT_TRUE(items[1].shutdown);

  // Two lines fill the channel and nobody receives, so send_shutdown waits the full 100ms and
  // fails; the 1s bound checks that it does not hang.
  channel.try_send("x", kTime);
  channel.try_send("y", kTime);
  const auto start = steady_clock::now();
  EXPECT_FALSE(channel.send_shutdown(100ms));
  const auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 1s);
}

TEST(LogLineChannel, ShutdownTakesRoomThatTheReceiverMakes) {
  // Capacity 1 is already full, so send_shutdown waits until the receiver drains after 20ms; the
  // marker then takes the only slot, leaving size 1.
  LineChannel channel(1);
  channel.try_send("x", kTime);
  std::thread receiver([&] {
    std::this_thread::sleep_for(20ms);
    static_cast<void>(channel.receive_all());
  });
  EXPECT_TRUE(channel.send_shutdown(1s));
  receiver.join();
  EXPECT_EQ(channel.size(), 1U);
}

// Six senders race against capacity 1000, so drops are expected. Every line must be either
// received or counted in dropped(), and each sender's lines must arrive in increasing index order.
TEST(LogLineChannel, ManySendersOneReceiverLoseNothingUncounted) {
  LineChannel channel(1000);
  constexpr int kSenders = 6;
  constexpr int kLines = 20'000;
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&channel, s] {
      for (int i = 0; i < kLines; ++i) channel.try_send(std::to_string(s) + ":" + std::to_string(i), kTime);
    });
  }
  std::thread closer([&] {
    for (auto& t : senders) t.join();
    // Shutdown is sent only after every sender has joined and is retried until it finds room, so
    // the marker is the last item queued.
    while (!channel.send_shutdown(1s)) {
    }
  });
  std::vector<int> last_seen(kSenders, -1);
  std::size_t received = 0;
  bool in_order = true;
  for (bool done = false; !done;) {
    for (const auto& item : channel.receive_all()) {
      // The shutdown marker ends the receive loop.
      if (item.shutdown) {
        done = true;
        break;
      }
      const auto colon = item.line.find(':');
      const int sender = std::stoi(item.line.substr(0, colon));
      const int index = std::stoi(item.line.substr(colon + 1));
      in_order = in_order && index > last_seen[sender];
      last_seen[sender] = index;
      ++received;
    }
  }
  closer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(received + channel.dropped(), static_cast<std::size_t>(kSenders * kLines));
}

}  // namespace
}  // namespace vlz::log
