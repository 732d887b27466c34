/*
 * Checks that the process-wide sequence counters lose and repeat nothing while receive threads add
 * to them and another thread keeps taking windows. Four receivers, each with its own table and
 * sender, record one duplicate, one reorder and one two-packet loss burst per round. The watch
 * thread sums every window it takes, and the sums must equal the exact totals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/sequence.hpp"

namespace vlz::protocol {
namespace {

// Receive tasks add to the counters while the watch task exchanges them: every count lands in
// exactly one window.
TEST(SequenceCounters, WindowsTakenDuringCountingLoseAndRepeatNothing) {
  (void)take_sequence_window();
  constexpr int kReceivers = 4;
  constexpr std::uint64_t kRounds = 20000;

  std::atomic<bool> counting{true};
  SequenceWindow taken;
  std::thread watch([&] {
    const auto take = [&] {
      const SequenceWindow w = take_sequence_window();
      taken.duplicates += w.duplicates;
      taken.reorders += w.reorders;
      taken.loss_bursts += w.loss_bursts;
      taken.packets_lost += w.packets_lost;
    };
    while (counting.load()) take();
    // One last take after counting stops collects whatever was added since the loop's final take.
    take();
  });

  std::vector<std::thread> receivers;
  for (int r = 0; r < kReceivers; ++r) {
    receivers.emplace_back([r] {
      SourceTable table;
      const std::string sender = "10.0.0." + std::to_string(r + 2);
      (void)check_source_sequence(table, sender, 500, {});
      std::optional<std::uint16_t> last_seq;
      std::uint64_t lost = 0;
      for (std::uint64_t i = 0; i < kRounds; ++i) {
        (void)check_source_sequence(table, sender, 500, {});  // duplicate
        (void)check_source_sequence(table, sender, 499, {});  // reorder
        // A fresh count at 10 each round, so 13 is always a gap with two packets missing.
        DeviceNumbering numbering{.counted = 10};
        classify_device_sequence(numbering, last_seq, lost, 13);  // a burst of 2 lost
      }
    });
  }
  for (std::thread& t : receivers) t.join();
  // Set only after every receiver has joined, so the final take sees all of their counts.
  counting.store(false);
  watch.join();

  EXPECT_EQ(taken.duplicates, kReceivers * kRounds);
  EXPECT_EQ(taken.reorders, kReceivers * kRounds);
  EXPECT_EQ(taken.loss_bursts, kReceivers * kRounds);
  EXPECT_EQ(taken.packets_lost, 2 * kReceivers * kRounds);
}

}  // namespace
}  // namespace vlz::protocol
