#include "protocol/sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

bool accepted(const std::optional<Standing>& standing) { return standing.has_value(); }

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
  using K = Standing::Kind;
  SourceTable table;
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 40000, {}), Standing{K::First});
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 40000, {}), std::nullopt);
  // Another sender has its own entry.
  EXPECT_EQ(check_source_sequence(table, "10.0.0.3", 7, {}), Standing{K::First});
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 40001, {}), Standing{K::Next});
  EXPECT_EQ(check_source_sequence(table, "10.0.0.2", 40000, {}), std::nullopt);
  EXPECT_EQ(table.last("10.0.0.2"), 40001);
  EXPECT_EQ(table.last("10.0.0.3"), 7);
  EXPECT_EQ(take_sequence_window(), (SequenceWindow{.duplicates = 1, .reorders = 1}));
}

// One datagram after the sender's first: accepted or dropped, and counted, by the single-step rule.
// A number ahead or a restart is accepted as a stray and leaves the sender's numbering where it
// was: only a run of such numbers can move it.
TEST_F(Sequence, SourceTableFrom5000) {
  using K = Standing::Kind;
  struct Case {
    std::uint16_t stored, next;
    std::optional<Standing> standing;
    SequenceWindow counted;
  };
  const Case cases[] = {
      {5000, 5000, std::nullopt, {.duplicates = 1}},
      {5000, 5001, Standing{K::Next}, {}},
      {65535, 0, Standing{K::Next}, {}},
      {5000, 4990, std::nullopt, {.reorders = 1}},
      {5000, 3, Standing{K::Stray}, {.reboots = 1}},
      {5000, 100, std::nullopt, {.reorders = 1}},
      {5000, 9000, Standing{K::Stray}, {}},  // a gap counts nothing here
      {1000, 3, std::nullopt, {.reorders = 1}},
      {1001, 99, Standing{K::Stray}, {.reboots = 1}},
      {100, 32867, Standing{K::Stray}, {}},
      {100, 32868, std::nullopt, {.reorders = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.next);
    SourceTable table = holding("192.168.1.20", c.stored);
    EXPECT_EQ(check_source_sequence(table, "192.168.1.20", c.next, {}), c.standing);
    EXPECT_EQ(table.last("192.168.1.20"), c.standing == Standing{K::Next} ? c.next : c.stored);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

// A sender's datagrams as the receiver meets them: its own count, and others in its name.
struct Heard {
  int ms;
  std::uint16_t seq;
  bool own;
};

class Stream {
 public:
  // `count` of the sender's own datagrams numbered from `first`, one every `every` ms from `at`.
  Stream& own(std::uint16_t first, int count, int at, int every = 20) { return add(first, count, at, every, true); }
  // The same, sent by someone else in the sender's name, `step` apart.
  Stream& others(std::uint16_t first, int count, int at, int every, int step = 1) {
    return add(first, count, at, every, false, step);
  }
  // Single datagrams of others: {ms, number}.
  Stream& others(std::initializer_list<std::pair<int, std::uint16_t>> datagrams) {
    for (const auto& [ms, seq] : datagrams) heard_.push_back({ms, seq, false});
    return *this;
  }
  // In time order; at the same millisecond, in the order they were added.
  std::vector<Heard> in_order() const {
    std::vector<Heard> out = heard_;
    std::stable_sort(out.begin(), out.end(), [](const Heard& a, const Heard& b) { return a.ms < b.ms; });
    return out;
  }

 private:
  Stream& add(std::uint16_t first, int count, int at, int every, bool own, int step = 1) {
    for (int i = 0; i < count; ++i) heard_.push_back({at + i * every, static_cast<std::uint16_t>(first + i * step), own});
    return *this;
  }
  std::vector<Heard> heard_;
};

// The source table and the device's count together, as the receiver runs them on every datagram:
// which of the sender's own datagrams are delivered, how many of the others, what the device
// counts as lost, and where the sender's numbering ends.
TEST_F(Sequence, TheSendersOwnNumberingStaysOrBecomesItsOwnWhateverOthersSendInItsName) {
  struct Case {
    const char* what;
    Stream stream;
    std::vector<std::uint16_t> own_dropped;
    int others_delivered;
    std::uint16_t numbering_after;
    std::uint64_t lost;
    SequenceWindow counted;
    std::optional<std::uint16_t> device_counted_before = std::nullopt;  // from an earlier receive task
  };
  const Case cases[] = {
      {"lone datagrams far ahead, one every 0.9 s",
       Stream().own(20000, 150, 0).others({{10, 21500}, {910, 21545}, {1810, 21590}, {2710, 21635}}),
       {}, 4, 20149, 0, {}},
      {"lone datagrams ten a second, far ahead and like a restart by turns",
       Stream().own(20000, 150, 0).others(50000, 15, 10, 200, 100).others(99, 15, 110, 200, -5),
       {}, 30, 20149, 0, {.reboots = 15}},
      {"two sent back to back",
       Stream().own(20000, 20, 0).others({{110, 23000}, {110, 23001}}),
       {}, 2, 20019, 0, {}},
      {"a count of their own, slower than the sender's",
       Stream().own(20000, 150, 0).others(23000, 30, 10, 100),
       {}, 1, 20149, 0, {}},
      {"two such counts interleaved",
       Stream().own(20000, 150, 0).others(23000, 30, 10, 100).others(40000, 30, 60, 100),
       {}, 2, 20149, 0, {}},
      {"a count that out-sends the sender two to one takes its numbering while it lasts",
       Stream().own(20000, 30, 0).others(23000, 40, 105, 5),
       // Three of the others' pass before the sender's next; at 210 ms their run has lasted more
       // than 100 ms with 22 datagrams against the sender's 5, and takes over. The sender's own
       // are then behind, dropped until they have had 100 ms to themselves after the others'
       // last (300 ms): at 440 ms they take back over. The jump to the others' count was
       // continued, and counts as lost.
       {20011, 20012, 20013, 20014, 20015, 20016, 20017, 20018, 20019, 20020, 20021}, 22, 20029, 2989,
       {.reorders = 12, .reboots = 1, .loss_bursts = 1, .packets_lost = 2989}},
      {"a device that jumped ahead after a loss",
       Stream().own(5000, 10, 0).own(5030, 20, 200),
       {}, 0, 5049, 20, {.loss_bursts = 1, .packets_lost = 20}},
      {"a loss inside the jump's run",
       Stream().own(5000, 10, 0).own(5030, 3, 200).own(5034, 10, 260),
       {}, 0, 5043, 21, {.loss_bursts = 2, .packets_lost = 21}},
      {"a jump across the wrap",
       Stream().own(65500, 10, 0).own(65530, 20, 200),
       {}, 0, 13, 20, {.loss_bursts = 1, .packets_lost = 20}},
      {"a device that restarted its numbering",
       Stream().own(5000, 10, 0).own(0, 20, 1200),
       {}, 0, 19, 0, {.reboots = 2}},
      {"a device that restarted while others send in its name",
       Stream().own(5000, 10, 0).own(0, 30, 1200).others({{1210, 30000}, {1230, 90}}),
       {}, 2, 29, 0, {.reboots = 3}},
      {"a device that restarted at 1000, too early to look like a restart",
       Stream().own(990, 11, 0).own(3, 20, 1200),
       {3, 4, 5, 6, 7, 8}, 0, 22, 0, {.reorders = 7, .reboots = 1}},
      {"a new receive task that first heard a stranger's number far ahead",
       Stream().others({{0, 30000}}).own(5000, 20, 10),
       {5000, 5001, 5002, 5003, 5004, 5005}, 1, 5019, 0, {.reorders = 6, .reboots = 1}, 4999},
      {"a doubled path: every datagram again, after the next one",
       Stream().own(5000, 100, 0).others(5000, 99, 25, 20),
       {}, 0, 5099, 0, {.reorders = 99}},
      {"late ones counting down",
       Stream().own(9000, 1, 0).others({{10, 5005}, {30, 5004}, {50, 5003}, {70, 5002}, {90, 5001}, {110, 5000},
                                        {130, 4999}, {150, 4998}}),
       {}, 0, 9000, 0, {.reorders = 8}},
  };
  const std::chrono::steady_clock::time_point start{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceTable table;
    DeviceNumbering numbering{.counted = c.device_counted_before};
    std::optional<std::uint16_t> last_seq;
    std::uint64_t lost = 0;
    std::vector<std::uint16_t> own_dropped;
    int others_delivered = 0;
    for (const Heard& heard : c.stream.in_order()) {
      const auto standing = check_source_sequence(table, "10.0.0.2", heard.seq, start + std::chrono::milliseconds(heard.ms));
      if (standing) classify_device_sequence(numbering, last_seq, lost, heard.seq, *standing);
      if (heard.own && !standing) own_dropped.push_back(heard.seq);
      if (!heard.own && standing) ++others_delivered;
    }
    EXPECT_EQ(own_dropped, c.own_dropped);
    EXPECT_EQ(others_delivered, c.others_delivered);
    EXPECT_EQ(table.last("10.0.0.2"), c.numbering_after);
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

// `count` first datagrams from made-up 10/8 addresses, as a LAN flood sends them.
void flood(SourceTable& table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string sender = "10." + std::to_string(i >> 16 & 0xff) + "." + std::to_string(i >> 8 & 0xff) + "." +
                               std::to_string(i & 0xff);
    ASSERT_TRUE(accepted(check_source_sequence(table, sender, 7, {})));
  }
}

TEST_F(Sequence, SourceTableStaysBoundedAndKeepsDevicesThroughAFlood) {
  constexpr std::size_t kBound = SourceTable::kMaxStrangers;
  struct Case {
    const char* what;
    bool device;
    std::size_t flood;
    std::uint16_t next;  // after 5000 was accepted from the sender
    bool accepted;
    SequenceWindow counted;
  };
  const Case cases[] = {
      {"a device's repeat", true, 100'000, 5000, false, {.duplicates = 1}},
      {"a device's late datagram", true, 100'000, 4990, false, {.reorders = 1}},
      {"a device's next datagram", true, 100'000, 5001, true, {}},
      {"a device's restart", true, 100'000, 3, true, {.reboots = 1}},
      {"a stranger still held just below the bound", false, kBound - 1, 5000, false, {.duplicates = 1}},
      // Forgotten: its next datagram is a first one, accepted whatever its number, never dropped.
      {"a stranger forgotten at the bound", false, kBound, 5000, true, {}},
      {"a stranger forgotten in a long flood", false, 100'000, 4990, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceTable table = holding("192.168.1.20", 5000);
    if (c.device) table.mark_device("192.168.1.20");
    flood(table, c.flood);
    EXPECT_LE(table.size(), kBound + 1);
    EXPECT_EQ(accepted(check_source_sequence(table, "192.168.1.20", c.next, {})), c.accepted);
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

// Against the device's own count, as the single-step rule says, for a datagram that continues it.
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
    DeviceNumbering numbering{.counted = c.last_seq};
    std::optional<std::uint16_t> last_seq = c.last_seq;
    std::uint64_t lost = c.lost_before;
    classify_device_sequence(numbering, last_seq, lost, c.next);
    EXPECT_EQ(last_seq, c.next);  // every datagram goes on, whatever its number
    EXPECT_EQ(numbering.counted, c.next);
    EXPECT_EQ(lost, c.lost_after);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

// A step away from the device's count is counted once a second datagram has shown that it
// continues: a stray counts nothing, a new receive task's first number waits for its next one, a
// run that takes over counts the step to its first number and the gaps inside it.
TEST_F(Sequence, DeviceCountsAStepOnceItIsContinued) {
  using K = Standing::Kind;
  struct Step {
    std::uint16_t seq;
    Standing standing;
  };
  struct Case {
    const char* what;
    std::optional<std::uint16_t> counted_before;
    std::vector<Step> steps;
    std::uint64_t lost;
    SequenceWindow counted;
    std::optional<std::uint16_t> counted_after;
  };
  const Case cases[] = {
      {"a stray", 10, {{5000, {K::Stray}}}, 0, {}, 10},
      {"a stray ahead, then the next of the count", 10, {{5000, {K::Stray}}, {11, {K::Next}}}, 0, {}, 11},
      {"a device's first datagram", std::nullopt, {{40000, {K::First}}}, 0, {}, 40000},
      {"a new task's first: the next", 10, {{11, {K::First}}}, 0, {}, 11},
      {"a new task's first: a repeat", 10, {{10, {K::First}}}, 0, {.duplicates = 1}, 10},
      {"a new task's first: a gap, not yet continued", 10, {{15, {K::First}}}, 0, {}, 10},
      {"a new task's first: a gap, then continued", 10, {{15, {K::First}}, {5000, {K::Stray}}, {16, {K::Next}}}, 4,
       {.loss_bursts = 1, .packets_lost = 4}, 16},
      {"a new task's first: a restart, then continued", 5000, {{3, {K::First}}, {4, {K::Next}}}, 0, {.reboots = 1}, 4},
      {"a new task's first far ahead, then a run from the count's next",
       10, {{30000, {K::First}}, {14, {K::TakeOver, 11}}}, 0, {}, 14},
      {"a run that took over after a gap", 10, {{40, {K::TakeOver, 15}}}, 4, {.loss_bursts = 1, .packets_lost = 4}, 40},
      {"a run with gaps of its own", 10, {{40, {K::TakeOver, 11, 5, 2}}}, 5, {.loss_bursts = 2, .packets_lost = 5}, 40},
      {"a run of a restart", 5000, {{20, {K::TakeOver, 3}}}, 0, {.reboots = 1}, 20},
      {"a run of an earlier numbering", 5000, {{4000, {K::TakeOver, 3990}}}, 0, {.reorders = 1}, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceNumbering numbering{.counted = c.counted_before};
    std::optional<std::uint16_t> last_seq = c.counted_before;
    std::uint64_t lost = 0;
    for (const Step& step : c.steps) classify_device_sequence(numbering, last_seq, lost, step.seq, step.standing);
    EXPECT_EQ(last_seq, c.steps.back().seq);
    EXPECT_EQ(numbering.counted, c.counted_after);
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(take_sequence_window(), c.counted);
  }
}

TEST_F(Sequence, RestartHeardByOneReceiveTaskCountsTwice) {
  SourceTable table = holding("10.0.0.2", 5000);
  DeviceNumbering numbering{.counted = 5000};
  std::optional<std::uint16_t> last_seq = 5000;
  std::uint64_t lost = 0;
  const std::chrono::steady_clock::time_point start{};
  // Its run takes over once it has lasted more than 100 ms.
  for (std::uint16_t seq = 3; seq <= 9; ++seq) {
    const auto standing =
        check_source_sequence(table, "10.0.0.2", seq, start + std::chrono::milliseconds(20 * (seq - 3)));
    ASSERT_TRUE(standing) << seq;
    classify_device_sequence(numbering, last_seq, lost, seq, *standing);
  }
  EXPECT_EQ(take_sequence_window(), (SequenceWindow{.reboots = 2}));
  EXPECT_EQ(last_seq, 9);
  EXPECT_EQ(table.last("10.0.0.2"), 9);
}

TEST_F(Sequence, NewReceiveTaskPassesARepeatThatTheDeviceCounts) {
  SourceTable fresh;
  DeviceNumbering numbering{.counted = 812};
  std::optional<std::uint16_t> last_seq = 812;
  std::uint64_t lost = 0;
  const auto standing = check_source_sequence(fresh, "10.0.0.2", 812, {});
  ASSERT_TRUE(standing);
  classify_device_sequence(numbering, last_seq, lost, 812, *standing);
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
      DeviceNumbering numbering{.counted = 10};
      std::optional<std::uint16_t> last = 10;
      std::uint64_t lost = 0;
      classify_device_sequence(numbering, last, lost, static_cast<std::uint16_t>(11 + c.window.packets_lost));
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
