/*
 * Table tests for the pure link, range and meter-level rules, all working on gains and levels in
 * 1/256 dB with kGainOff as the off marker. ch builds a channel from a link id, gain, pot range
 * and offset, with zero defaults.
 */
#include <gtest/gtest.h>

#include "state/rules.hpp"

namespace vlz::test {
namespace {

using state::ChannelState;
using state::kGainOff;

ChannelState ch(std::uint8_t link, std::int16_t pdb, std::int16_t min = 0, std::int16_t max = 0,
                std::int16_t offset = 0) {
  ChannelState c;
  c.incfg.link_id = link;
  c.pdb = pdb;
  c.pot_min_pdb = min;
  c.pot_max_pdb = max;
  c.link_offset_pdb = offset;
  return c;
}

// The offset is the wanted gain minus the master's gain, e.g. a new master gives 512 - (-1024) =
// 1536. An off gain counts as its channel's minimum, giving 2560 - 0 and 512 - (-1024). A channel
// that is its own master gets 0, one that keeps its master keeps the stored offset, and 20000 -
// (-20000) saturates at 32767.
TEST(Rules, EditedLinkOffset) {
  struct Case {
    const char* what;
    std::size_t index;
    ChannelState stored;
    ChannelState wanted;
    std::vector<ChannelState> channels;
    std::int16_t offset;
  };
  const std::vector<ChannelState> master_at(1, ch(0, -1024));
  const Case cases[] = {
      {"own master", 2, ch(0, 0, 0, 0, 700), ch(2, 900), {}, 0},
      {"same master keeps the offset", 3, ch(0, 0, 0, 0, 1536), ch(0, 1000), master_at, 1536},
      {"new master", 3, ch(3, 0), ch(0, 512), master_at, 1536},
      {"own gain off uses own minimum", 3, ch(3, 0, 2560), ch(0, kGainOff), {ch(0, 0)}, 2560},
      {"master off uses its minimum", 3, ch(3, 0), ch(0, 512), {ch(0, kGainOff, -1024)}, 1536},
      {"master beyond the list counts as 0", 3, ch(3, 0), ch(9, 700), master_at, 700},
      {"saturates", 3, ch(3, 0), ch(0, 20000), {ch(0, -20000)}, 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state::edited_link_offset(c.index, c.stored, c.wanted, c.channels), c.offset) << c.what;
  }
}

// Both ends are held to 0..60 and put in ascending order: (-10, 70) becomes (0, 60), and (40, 10)
// becomes (10, 40).
TEST(Rules, HeldPotRange) {
  using P = std::pair<std::int8_t, std::int8_t>;
  EXPECT_EQ(state::held_pot_range(-10, 70), (P{0, 60}));
  EXPECT_EQ(state::held_pot_range(40, 10), (P{10, 40}));
  EXPECT_EQ(state::held_pot_range(-128, -1), (P{0, 0}));
  EXPECT_EQ(state::held_pot_range(127, 5), (P{5, 60}));
}

TEST(Rules, GainWithinRange) {
  EXPECT_EQ(state::gain_within_range(500, 2560, 10240), 2560);
  EXPECT_EQ(state::gain_within_range(20000, 2560, 10240), 10240);
  EXPECT_EQ(state::gain_within_range(kGainOff, 2560, 10240), kGainOff);
  EXPECT_EQ(state::gain_within_range(0, 100, -100), -100);  // reversed range: the maximum first
}

// Master plus offset, saturated, then held in the follower's range. -1536 + 2048 = 512 is held to
// the top of the range, 0; -32000 - 2000 saturates at -32768, and the minimum -32767 lifts it. Off
// stays off. Unlike gain_within_range, a reversed range yields its minimum.
TEST(Rules, FollowerGain) {
  EXPECT_EQ(state::follower_gain(-1536, ch(0, 0, -2560, 0, 512)), -1024);
  EXPECT_EQ(state::follower_gain(-1536, ch(0, 0, -2560, 0, 2048)), 0);
  EXPECT_EQ(state::follower_gain(kGainOff, ch(0, 0, 2560, 5120, 0)), kGainOff);
  EXPECT_EQ(state::follower_gain(32000, ch(0, 0, -32768, 32767, 2000)), 32767);
  EXPECT_EQ(state::follower_gain(-32000, ch(0, 0, -32767, 32767, -2000)), -32767);
  EXPECT_EQ(state::follower_gain(0, ch(0, 0, 2560, -2560, 0)), 2560);  // reversed: the minimum first
}

// Index 0 is held one below index 1, and index 1 one above index 0: -4608 under a reported -6144
// becomes -6145, and -20000 over 0 becomes 1. Without reported levels, index 0 is held to
// -23040..0, and index 2 is lifted to 1536 or cut to 23040. With -32768 there is no room below, so
// the result saturates at -32768.
TEST(Rules, HeldMrefLevel) {
  const std::array<std::int16_t, 3> reported{-4608, -6144, 12288};
  struct Case {
    std::uint8_t index;
    std::int16_t value;
    std::optional<std::array<std::int16_t, 3>> reported;
    std::int16_t stored;
  };
  const Case cases[] = {
      {2, 1000, reported, 1536},
      {2, 30000, reported, 23040},
      {0, -4608, reported, -6145},
      {1, -6144, std::array<std::int16_t, 3>{-4608, 0, 0}, -4607},
      {0, 5000, std::array<std::int16_t, 3>{0, -1536, 0}, -1537},
      {1, -20000, std::array<std::int16_t, 3>{0, 0, 0}, 1},
      {0, 5000, std::nullopt, 0},
      {0, -30000, std::nullopt, -23040},
      {0, 0, std::array<std::int16_t, 3>{0, -32768, 0}, -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state::held_mref_level(c.index, c.value, c.reported), c.stored) << int(c.index) << " " << c.value;
  }
}

// A master is a channel that another channel follows. Channel 0 has channel 1 following it;
// channel 2 follows only itself and channel 1 follows 0, so neither of them counts.
TEST(Rules, LinkMasterNeedsAnotherChannel) {
  std::vector<ChannelState> channels{ch(0, 0), ch(0, 0), ch(2, 0)};
  EXPECT_TRUE(state::is_link_master(channels, 0));
  EXPECT_FALSE(state::is_link_master(channels, 2));
  EXPECT_FALSE(state::is_link_master(channels, 1));
}

}  // namespace
}  // namespace vlz::test
