#include "protocol/sequence.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "log/log.hpp"

namespace vlz::protocol {

std::ostream& operator<<(std::ostream& os, const SequenceWindow& w) {
  return os << "{dup " << w.duplicates << ", reord " << w.reorders << ", reboot " << w.reboots << ", bursts "
            << w.loss_bursts << ", lost " << w.packets_lost << "}";
}

namespace {

// A table whose only entry is `sender` at `seq`, as a first datagram leaves it.
SourceTable holding(std::string_view sender, std::uint16_t seq) {
  SourceTable table;
  (void)check_source_sequence(table, sender, seq, {});
  return table;
}

// The counters are process-wide: every test starts from an empty window.
class Sequence : public ::testing::Test {
 protected:
  void SetUp() override { (void)take_sequence_window(); }
  void TearDown() override { (void)take_sequence_window(); }
};

TEST(SequenceArithmetic, DistanceWrapsAtSixteenBits) {
  struct Case {
    std::uint16_t previous, next, distance;
  };
  const Case cases[] = {
      {65535, 0, 1},       {0, 65535, 65535}, {5000, 5000, 0}, {100, 32867, 32767},
      {100, 32868, 32768}, {5000, 3, 60539},  {10, 15, 5},     {65000, 464, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sequence_distance(c.previous, c.next), c.distance) << c.previous << " -> " << c.next;
  }
}

TEST(SequenceArithmetic, RestartNeedsAFarBackJumpFromAtLeast1001ToBelow100) {
  struct Case {
    std::uint16_t previous, next;
    bool restart;
  };
  const Case cases[] = {
      {5000, 3, true},    {1001, 0, true},    {1001, 99, true},    {20000, 50, true},
      {40000, 50, false},  // distance 25586: ahead, so no restart whatever the numbers
      {32867, 99, true},   // distance 32768
      {32868, 99, false},  // distance 32767: newer, not behind
      {65535, 0, false},   // plain wrap, distance 1
      {1000, 3, false},   {5000, 100, false}, {5000, 4990, false}, {5000, 5000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_sequence_restart(c.previous, c.next), c.restart) << c.previous << " -> " << c.next;
  }
}

TEST(SequenceArithmetic, ClassifiesSourceAndDeviceSteps) {
  using V = SourceVerdict;
  using K = DeviceStep::Kind;
  struct Case {
    std::uint16_t previous, next;
    SourceVerdict source;
    DeviceStep device;
  };
  const Case cases[] = {
      {5000, 5001, V::Accept, {K::InOrder}},      {65535, 0, V::Accept, {K::InOrder}},
      {5000, 5000, V::Duplicate, {K::Duplicate}}, {10, 15, V::Accept, {K::Loss, 4}},
      {65534, 1, V::Accept, {K::Loss, 2}},        {100, 32867, V::Accept, {K::Loss, 32766}},
      {100, 32868, V::Reorder, {K::Reorder}},     {5000, 4990, V::Reorder, {K::Reorder}},
      {5000, 3, V::Restart, {K::Restart}},        {5000, 100, V::Reorder, {K::Reorder}},
      {1000, 3, V::Reorder, {K::Reorder}},        {1001, 3, V::Restart, {K::Restart}},
      {5000, 9000, V::Accept, {K::Loss, 3999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.next);
    EXPECT_EQ(classify_source_step(c.previous, c.next), c.source);
    const DeviceStep step = classify_device_step(c.previous, c.next);
    EXPECT_EQ(step.kind, c.device.kind);
    EXPECT_EQ(step.missing, c.device.missing);
  }
}

TEST_F(Sequence, SourceTableAcceptsFirstThenFiltersPerSender) {
  SourceTable table;
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 40000, {}), SourceDecision::Accept);
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 40000, {}), SourceDecision::Drop);
  // Another sender has its own entry.
  EXPECT_EQ(check_source_sequence(table, "10.0.0.3", 7, {}), SourceDecision::Accept);
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 65535, {}), SourceDecision::Accept);
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 0, {}), SourceDecision::Accept);
  EXPECT_EQ(table.last("10.0.0.2"), 0);
  EXPECT_EQ(table.last("10.0.0.3"), 7);
  EXPECT_EQ(take_sequence_window(), (SequenceWindow{.duplicates = 1}));
}

TEST_F(Sequence, SourceTableFrom5000) {
  struct Case {
    std::uint16_t stored, next;
    SourceDecision decision;
    std::uint16_t stored_after;
    SequenceWindow counted;
  };
  using D = SourceDecision;
  const Case cases[] = {
      {5000, 5000, D::Drop, 5000, {.duplicates = 1}},
      {5000, 4990, D::Drop, 5000, {.reorders = 1}},
      {5000, 3, D::Accept, 3, {.reboots = 1}},
      {5000, 100, D::Drop, 5000, {.reorders = 1}},
      {5000, 9000, D::Accept, 9000, {}},  // a gap counts nothing here
      {1000, 3, D::Drop, 1000, {.reorders = 1}},
      {1001, 99, D::Accept, 99, {.reboots = 1}},
      {100, 32867, D::Accept, 32867, {}},
      {100, 32868, D::Drop, 100, {.reorders = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.next);
    SourceTable table = holding("192.168.1.20", c.stored);
    EXPECT_EQ(check_source_sequence(table, "192.168.1.20", c.next, {}), c.decision);
    EXPECT_EQ(table.last("192.168.1.20"), c.stored_after);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

// A sender whose stored number lies far ahead of what it sends (one datagram that jumped, or one
// sent in its name) has its datagrams dropped as late until, counting up one by one with nothing
// of the sender accepted in between, they have been dropped for more than a second: then their
// numbering is the sender's again, counted as a restart. A doubled path's late copies stay dropped.
TEST_F(Sequence, StaleRunIsTakenOverAfterASecondOfDrops) {
  using D = SourceDecision;
  struct Step {
    int ms;
    std::uint16_t seq;
    SourceDecision decision;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;  // the first is the sender's first datagram
    std::uint16_t stored_after;
    SequenceWindow counted;
  };
  const Case cases[] = {
      {"one datagram far ahead, then the sender's own count",
       {{0, 5000, D::Accept}, {0, 9000, D::Accept}, {5, 5001, D::Drop}, {500, 5002, D::Drop},
        {1005, 5003, D::Drop},  // a second exactly: not yet
        {1006, 5004, D::Accept}, {1010, 5005, D::Accept}},
       5005,
       {.reorders = 3, .reboots = 1}},
      {"repeats and late ones inside the run do not break it",
       {{0, 9000, D::Accept}, {0, 5001, D::Drop}, {400, 5001, D::Drop}, {800, 5000, D::Drop}, {1001, 5002, D::Accept}},
       5002,
       {.reorders = 3, .reboots = 1}},
      {"a gap starts the count again",
       {{0, 9000, D::Accept}, {0, 5001, D::Drop}, {600, 5003, D::Drop}, {1100, 5004, D::Drop}, {1601, 5005, D::Accept}},
       5005,
       {.reorders = 3, .reboots = 1}},
      {"a doubled path: the timely copies are accepted, the late ones stay dropped",
       {{0, 5000, D::Accept}, {10, 4999, D::Drop}, {500, 5001, D::Accept}, {510, 5000, D::Drop},
        {1000, 5002, D::Accept}, {1010, 5001, D::Drop}, {1500, 5003, D::Accept}, {1510, 5002, D::Drop},
        {2000, 5004, D::Accept}, {2010, 5003, D::Drop}},
       5004,
       {.reorders = 5}},
      {"late ones counting down never take over",
       {{0, 9000, D::Accept}, {0, 5005, D::Drop}, {600, 5004, D::Drop}, {1200, 5003, D::Drop}, {1800, 5002, D::Drop}},
       9000,
       {.reorders = 4}},
  };
  const std::chrono::steady_clock::time_point start{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceTable table;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(testing::Message() << step.seq << " at " << step.ms << " ms");
      EXPECT_EQ(check_source_sequence(table, "10.0.0.2", step.seq, start + std::chrono::milliseconds(step.ms)),
                step.decision);
    }
    EXPECT_EQ(table.last("10.0.0.2"), c.stored_after);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

// `count` first datagrams from made-up 10/8 addresses, as a LAN flood sends them.
void flood(SourceTable& table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string sender = "10." + std::to_string(i >> 16 & 0xff) + "." + std::to_string(i >> 8 & 0xff) + "." +
                               std::to_string(i & 0xff);
    ASSERT_EQ(check_source_sequence(table, sender, 7, {}), SourceDecision::Accept);
  }
}

TEST_F(Sequence, SourceTableStaysBoundedAndKeepsDevicesThroughAFlood) {
  using D = SourceDecision;
  constexpr std::size_t kBound = SourceTable::kMaxStrangers;
  struct Case {
    const char* what;
    bool device;
    std::size_t flood;
    std::uint16_t next;  // after 5000 was accepted from the sender
    SourceDecision decision;
    SequenceWindow counted;
  };
  const Case cases[] = {
      {"a device's repeat", true, 100'000, 5000, D::Drop, {.duplicates = 1}},
      {"a device's late datagram", true, 100'000, 4990, D::Drop, {.reorders = 1}},
      {"a device's next datagram", true, 100'000, 5001, D::Accept, {}},
      {"a device's restart", true, 100'000, 3, D::Accept, {.reboots = 1}},
      {"a stranger still held just below the bound", false, kBound - 1, 5000, D::Drop, {.duplicates = 1}},
      // Forgotten: its next datagram is a first one, accepted whatever its number, never dropped.
      {"a stranger forgotten at the bound", false, kBound, 5000, D::Accept, {}},
      {"a stranger forgotten in a long flood", false, 100'000, 4990, D::Accept, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceTable table = holding("192.168.1.20", 5000);
    if (c.device) table.mark_device("192.168.1.20");
    flood(table, c.flood);
    EXPECT_LE(table.size(), kBound + 1);
    EXPECT_EQ(check_source_sequence(table, "192.168.1.20", c.next, {}), c.decision);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

TEST_F(Sequence, SourceTableKeepsAtMostItsBoundOfDevices) {
  SourceTable table;
  for (std::size_t i = 0; i <= SourceTable::kMaxDevices; ++i) {
    const std::string sender = "192.168." + std::to_string(i >> 8) + "." + std::to_string(i & 0xff);
    (void)check_source_sequence(table, sender, 5000, {});
    table.mark_device(sender);
  }
  flood(table, SourceTable::kMaxStrangers);
  EXPECT_LE(table.size(), SourceTable::kMaxDevices + SourceTable::kMaxStrangers);
  // The first kMaxDevices stay held; the one past the bound was kept as a stranger and forgotten.
  EXPECT_EQ(table.last("192.168.3.255"), 5000);
  EXPECT_EQ(table.last("192.168.4.0"), std::nullopt);
}

TEST_F(Sequence, DeviceClassification) {
  struct Case {
    std::optional<std::uint16_t> last_seq;
    std::uint64_t lost_before;
    std::uint16_t next;
    std::uint64_t lost_after;
    SequenceWindow counted;
  };
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {std::nullopt, 0, 40000, 0, {}},
      {10, 0, 11, 0, {}},
      {10, 7, 15, 11, {.loss_bursts = 1, .packets_lost = 4}},
      {65535, 0, 0, 0, {}},
      {65534, 0, 1, 2, {.loss_bursts = 1, .packets_lost = 2}},
      {5000, 0, 5000, 0, {.duplicates = 1}},
      {5000, 0, 4990, 0, {.reorders = 1}},
      {5000, 0, 3, 0, {.reboots = 1}},
      {1000, 0, 3, 0, {.reorders = 1}},
      {100, 0, 32867, 32766, {.loss_bursts = 1, .packets_lost = 32766}},
      {100, 0, 32868, 0, {.reorders = 1}},
      // The device's count saturates; the window counter still adds the whole gap.
      {10, kMax - 1, 15, kMax, {.loss_bursts = 1, .packets_lost = 4}},
      {10, kMax, 15, kMax, {.loss_bursts = 1, .packets_lost = 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.last_seq ? int(*c.last_seq) : -1) << " -> " << c.next);
    std::optional<std::uint16_t> last_seq = c.last_seq;
    std::uint64_t lost = c.lost_before;
    classify_device_sequence(last_seq, lost, c.next);
    EXPECT_EQ(last_seq, c.next);  // every datagram goes on, whatever its number
    EXPECT_EQ(lost, c.lost_after);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

TEST_F(Sequence, RestartHeardByOneReceiveTaskCountsTwice) {
  SourceTable table = holding("10.0.0.2", 5000);
  std::optional<std::uint16_t> last_seq = 5000;
  std::uint64_t lost = 0;
  ASSERT_EQ(check_source_sequence(table, "10.0.0.2", 3, {}), SourceDecision::Accept);
  classify_device_sequence(last_seq, lost, 3);
  EXPECT_EQ(take_sequence_window(), (SequenceWindow{.reboots = 2}));
  EXPECT_EQ(last_seq, 3);
}

TEST_F(Sequence, NewReceiveTaskPassesARepeatThatTheDeviceCounts) {
  SourceTable fresh;
  std::optional<std::uint16_t> last_seq = 812;
  std::uint64_t lost = 0;
  ASSERT_EQ(check_source_sequence(fresh, "10.0.0.2", 812, {}), SourceDecision::Accept);
  classify_device_sequence(last_seq, lost, 812);
  EXPECT_EQ(take_sequence_window(), (SequenceWindow{.duplicates = 1}));
}

TEST_F(Sequence, WindowReportLogsByVerdict) {
  struct Case {
    SequenceWindow window;
    std::optional<log::Level> level;
    const char* message;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  const char* kAnomalies = "MONITORING anomalies (1 s window) — real loss or reboot";
  const char* kNoise = "MONITORING path-multiplex noise (1 s window) — Hyper-V/WSL bridge";
  const Case cases[] = {
      {{}, std::nullopt, "", {}},
      {{.duplicates = 3}, log::Level::Trace, kNoise, {{"duplicates", "3"}, {"reorders", "0"}}},
      {{.duplicates = 1, .reorders = 2}, log::Level::Trace, kNoise, {{"duplicates", "1"}, {"reorders", "2"}}},
      {{.loss_bursts = 1, .packets_lost = 4},
       log::Level::Warn,
       kAnomalies,
       {{"duplicates", "0"}, {"reorders", "0"}, {"reboots", "0"}, {"loss_bursts", "1"}, {"packets_lost", "4"}}},
      {{.duplicates = 5, .reorders = 6, .reboots = 1},
       log::Level::Warn,
       kAnomalies,
       {{"duplicates", "5"}, {"reorders", "6"}, {"reboots", "1"}, {"loss_bursts", "0"}, {"packets_lost", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Fill the counters through the public operations.
    for (std::uint64_t i = 0; i < c.window.duplicates; ++i) {
      SourceTable table = holding("a", 10);
      (void)check_source_sequence(table, "a", 10, {});
    }
    for (std::uint64_t i = 0; i < c.window.reorders; ++i) {
      SourceTable table = holding("a", 10);
      (void)check_source_sequence(table, "a", 9, {});
    }
    for (std::uint64_t i = 0; i < c.window.reboots; ++i) {
      SourceTable table = holding("a", 5000);
      (void)check_source_sequence(table, "a", 3, {});
    }
    for (std::uint64_t i = 0; i < c.window.loss_bursts; ++i) {
      std::optional<std::uint16_t> last = 10;
      std::uint64_t lost = 0;
      classify_device_sequence(last, lost, static_cast<std::uint16_t>(11 + c.window.packets_lost));
    }

    log::ScopedCapture capture("trace");
    report_sequence_window();
    const auto events = capture.events();
    if (!c.level) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, *c.level);
    EXPECT_EQ(events[0].target, "vl_zaderivezu::protocol");
    EXPECT_EQ(events[0].message, c.message);
    EXPECT_EQ(events[0].fields, c.fields);
    // The report cleared the window.
    EXPECT_EQ(take_sequence_window(), SequenceWindow{});
  }
}

}  // namespace
}  // namespace vlz::protocol
