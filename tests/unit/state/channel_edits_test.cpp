/*
 * Tests the state layer's per-channel edits, set_channel and set_pot_range, through StateHarness:
 * what each edit stores, which ChannelUpdate events it publishes and which control packets reach
 * the sender, with time moved only by h.advance. Each operation returned by the state is driven by
 * h.run, and h.sender->clear() sets the point from which h.packets() is read. Byte 1 of a packet
 * tells its kind: 0x01 for the input word, 0x02 for the gain (value high byte first) and 0x03 for
 * the pot range. Gains count 256 per dB, so 10 dB is 2560.
 */
#include <gtest/gtest.h>

#include "log/log.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

using protocol::ControlPacket;

class ChannelEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.select("eth0", "10.0.0.1");
    device = h.add_device("10.0.0.5");
  }
  // Drives a set_channel on the fixture's device to completion and returns its result.
  Result<void> set_channel(std::uint64_t channel, const state::ChannelState& c) {
    return h.run(h.state->set_channel("10.0.0.5", channel, c));
  }
  state::ChannelState stored(std::size_t channel) { return h.state->get_device("10.0.0.5")->channels[channel]; }

  StateHarness h;
  state::DeviceRecord device;
};

TEST_F(ChannelEditsTest, RefusalsChangeNothing) {
  // A device with its channel list cleared, so any channel index is out of range for it.
  auto tz4 = discovered_device("10.0.0.7", "TZ4-ABCDEF");
  tz4.product_id = protocol::Product::named(protocol::Product::Kind::VlTz4p);
  tz4.channels.clear();
  h.run(h.state->upsert_device(tz4, state::UpsertOrigin::discovery(h.state->interface_generation())));
  // Heard before the edits, so the refusal below comes from the channel count.
  ASSERT_TRUE(h.hear("10.0.0.7", {}));
  EventLog events(*h.events);

  struct Case {
    std::string address;
    std::uint64_t channel;
    std::string error;
  };
  // An unknown address, an index equal to the channel count of an eight-channel device, and a
  // device with no channels.
  const Case cases[] = {
      {"10.0.0.9", 0, "Device '10.0.0.9' not found"},
      {"10.0.0.5", 8, "Channel 8 out of range (device has 8)"},
      {"10.0.0.7", 0, "Channel 0 out of range (device has 0)"},
  };
  // Both kinds of edit must refuse with the same message for each case.
  for (const auto& c : cases) {
    auto r = h.run(h.state->set_channel(c.address, c.channel, {}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    auto p = h.run(h.state->set_pot_range(c.address, c.channel, 0, 10));
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), c.error);
  }
  // A refused edit publishes nothing and sends nothing.
  EXPECT_TRUE(events.take().empty());
  EXPECT_TRUE(h.packets().empty());
}

TEST_F(ChannelEditsTest, SendsTheInputWordWithTheDevicesOwnBypassThenTheGain) {
  // The device reports bypass on for channel 3; the client cannot switch it.
  auto report = h.report_of("10.0.0.5");
  report.incfg[3].bypass = true;
  h.hear("10.0.0.5", report);
  // Cleared after the report so that only this edit's packets are counted.
  h.sender->clear();
  EventLog events(*h.events);

  state::ChannelState wanted;
  wanted.incfg.power = true;
  wanted.incfg.phantom = true;
  wanted.incfg.lfcut = 9;  // stored whole; only its low three bits reach the wire
  wanted.incfg.link_id = 3;
  wanted.incfg.bypass = false;
  wanted.pdb = 2560;
  ASSERT_TRUE(set_channel(3, wanted).ok());

  const auto s = stored(3);
  // The stored bypass keeps the device's value even though the edit asked for false.
  EXPECT_TRUE(s.incfg.bypass);
  EXPECT_EQ(s.incfg.lfcut, 9);
  EXPECT_EQ(s.pdb, 2560);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 2u);
  // The input word goes out first, then the gain: 2560 as a 16-bit value is 0x0a00, sent as 0x0a,
  // 0x00.
  EXPECT_EQ(sent[0].bytes, (ControlPacket{0x02, 0x01, 0x03, 0x03, 0x93}));
  EXPECT_EQ(sent[1].bytes, (ControlPacket{0x02, 0x02, 0x03, 0x0a, 0x00}));
  // Sent to the device on port 1312 from the selected interface's address.
  EXPECT_EQ(sent[0].target, asio::ip::udp::endpoint(asio::ip::make_address("10.0.0.5"), 1312));
  EXPECT_EQ(sent[0].local_ip.to_string(), "10.0.0.1");
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(as<state::ChannelUpdate>(msgs[0]).state, s);

  // The same gain again: only the input word goes out.
  h.sender->clear();
  // Moves past the send window of the first edit so that the repeat is not held back.
  h.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(set_channel(3, wanted).ok());
  ASSERT_EQ(h.packets().size(), 1u);
  EXPECT_EQ(h.packets()[0].bytes[1], 0x01);
}

// A device added as not heard: both edits are stored and published, but every send is skipped with
// a warning.
TEST_F(ChannelEditsTest, DeviceNotHeardYetStoresAndPublishesButSendsNothing) {
  h.add_device("10.0.0.8", false, "MK8-00000F");
  h.sender->clear();
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=warn");
  ASSERT_TRUE(h.run(h.state->set_pot_range("10.0.0.8", 1, 0, 1)).ok());
  state::ChannelState wanted;
  wanted.pdb = 512;  // above the range just set: kept as given
  wanted.incfg.link_id = 1;
  ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.8", 1, wanted)).ok());

  EXPECT_TRUE(h.packets().empty());
  // One update for the range edit and one for the channel edit.
  EXPECT_EQ(events.take().size(), 2u);
  EXPECT_EQ(h.state->get_device("10.0.0.8")->channels[1].pdb, 512);
  EXPECT_EQ(capture.with_message("Skipping CONTROL send — no MONITORING observed yet for this device. "
                                 "Device-owned bits (power/bypass/link_id) would be wrong.")
                .size(),
            1u);
  EXPECT_EQ(capture.with_message("Skipping CONTROL pot send — no MONITORING observed yet").size(), 1u);
}

// The gain goes in and out as the client gives it, whatever the channel's range; a new link's
// offset is taken from it, and the followers move from it, each held by its own range.
TEST(ChannelGainEdits, GainIsStoredAndSentAsGiven) {
  // A channel as the device reports it, with an optional offset set up before the report arrives.
  struct Strip {
    std::size_t channel;
    std::uint8_t link_id;
    std::int16_t pdb;  // as reported
    std::int8_t min_db, max_db;
    std::int16_t offset = 0;  // set by a client's edit while the master is at 0
  };
  struct Gain {
    std::size_t channel;
    std::int16_t pdb;
  };
  struct Case {
    const char* what;
    bool heard;
    std::vector<Strip> strips;  // as the device reports them; unnamed channels are their own masters at 0
    std::size_t channel;
    std::uint8_t link_id;
    std::int16_t pdb;
    std::int16_t offset;      // stored for the edited channel
    std::vector<Gain> gains;  // stored afterwards, and the gain packets in their order
  };
  // Worked numbers: -6144 is -24 dB. Linking to a master at 0 while off takes the channel's own 10
  // dB minimum, 2560, as the offset. In the saturating case the offset 20000 - (-20000) = 40000 is
  // held at 32767. In the last case the master moves by -3072, so the follower with offset 512
  // goes to -2560.
  const Case cases[] = {
      {"-24 dB on a range from 0 dB", true, {{5, 5, 0, 0, 60}}, 5, 5, -6144, 0, {{5, -6144}}},
      {"above the range's end", true, {{5, 5, 0, 0, 60}}, 5, 5, 32767, 0, {{5, 32767}}},
      {"off, linked: the own minimum stands in", true, {{3, 3, 0, 10, 60}}, 3, 0, state::kGainOff, 2560,
       {{3, state::kGainOff}}},
      {"offset saturates", true, {{0, 0, -20000, -128, 127}, {3, 3, 0, 0, 60}}, 3, 0, 20000, 32767, {{3, 20000}}},
      {"device not heard yet: range 0..0", false, {}, 1, 1, 512, 0, {}},
      {"master below its range moves its followers",
       true,
       {{0, 0, 0, 0, 60}, {1, 0, 0, -128, 127, 512}, {2, 0, 0, -12, 0, -1024}},
       0,
       0,
       -3072,
       0,
       {{0, -3072}, {1, -2560}, {2, -3072}}},  // channel 2: -4096 held at its -12 dB
  };
  // Each case gets its own harness so that no link or window carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StateHarness h;
    h.select("eth0", "10.0.0.1");
    h.add_device("10.0.0.5", c.heard);
    auto channel = [&](std::size_t i) { return h.state->get_device("10.0.0.5")->channels[i]; };
    if (c.heard) {
      auto report = h.report_of("10.0.0.5");
      for (const auto& s : c.strips) {
        // Strips whose link_id is their own channel are masters and need no set-up.
        if (s.link_id == s.channel) continue;
        auto follower = channel(s.channel);  // its own master, then linked: the offset is its gain
        // First stored unchanged as its own master, then linked with pdb set to the wanted offset;
        // with the master at 0 that pdb becomes the stored offset.
        ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", s.channel, follower)).ok());
        follower.incfg.link_id = s.link_id;
        follower.pdb = s.offset;
        ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", s.channel, follower)).ok());
      }
      for (const auto& s : c.strips) {
        report.incfg[s.channel].link_id = s.link_id;
        report.pdb[s.channel] = s.pdb;
        report.pot[s.channel] = {s.min_db, s.max_db};
      }
      h.hear("10.0.0.5", report);
      // Lets the send windows from the set-up edits close before the edit under test.
      h.advance(std::chrono::milliseconds(100));
    }
    h.sender->clear();
    EventLog events(*h.events);

    auto wanted = channel(c.channel);
    wanted.incfg.link_id = c.link_id;
    wanted.pdb = c.pdb;
    ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", c.channel, wanted)).ok());

    EXPECT_EQ(channel(c.channel).pdb, c.pdb);
    EXPECT_EQ(channel(c.channel).link_offset_pdb, c.offset);
    const auto published = events.take();  // the followers' updates first, the edited channel's last
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(as<state::ChannelUpdate>(published.back()).channel, c.channel);
    EXPECT_EQ(as<state::ChannelUpdate>(published.back()).state.pdb, c.pdb);
    std::vector<ControlPacket> expected;
    for (const auto& g : c.gains) {
      EXPECT_EQ(channel(g.channel).pdb, g.pdb) << "channel " << g.channel;
      // The cast gives the two's-complement wire value, so -6144 becomes 0xE800 and is sent as
      // 0xE8, 0x00.
      const auto wire = static_cast<std::uint16_t>(g.pdb);
      expected.push_back({0x02, 0x02, static_cast<std::uint8_t>(g.channel), static_cast<std::uint8_t>(wire >> 8),
                          static_cast<std::uint8_t>(wire & 0xff)});
    }
    std::vector<ControlPacket> gain_packets;
    for (const auto& p : h.packets()) {
      // Only gain packets are compared; input words are left out.
      if (p.bytes[1] == 0x02) gain_packets.push_back(p.bytes);
    }
    EXPECT_EQ(gain_packets, expected);
  }
}

TEST_F(ChannelEditsTest, EditsInsideAWindowSendOnlyTheirNewestInputWord) {
  // Starts well clear of any earlier window, so the first edit is sent at once.
  h.advance(std::chrono::milliseconds(100));
  h.sender->clear();
  auto c = stored(4);
  c.incfg.phantom = true;
  ASSERT_TRUE(set_channel(4, c).ok());  // t = 0: out at once
  h.advance(std::chrono::milliseconds(10));
  c.incfg.phantom = false;
  ASSERT_TRUE(set_channel(4, c).ok());  // held
  h.advance(std::chrono::milliseconds(20));
  c.incfg.phantom = true;
  c.incfg.pad = true;
  c.pdb = 512;
  ASSERT_TRUE(set_channel(4, c).ok());  // the word replaces the held one; the gain's own window is open
  h.advance(std::chrono::milliseconds(20));

  std::vector<std::pair<long, ControlPacket>> sent;  // times from the first edit
  // The harness clock had already moved 100 ms before the first edit, so subtracting 100 gives
  // times from that edit.
  for (const auto& p : h.packets()) sent.emplace_back(p.at.count() - 100, p.bytes);
  // The held input word goes out at 50 ms, when the window opened by the first send ends; the
  // gain, in its own window, goes out at 30 ms.
  EXPECT_EQ(sent, (std::vector<std::pair<long, ControlPacket>>{{0, {0x02, 0x01, 0x04, 0x04, 0x02}},
                                                               {30, {0x02, 0x02, 0x04, 0x02, 0x00}},
                                                               {50, {0x02, 0x01, 0x04, 0x04, 0x06}}}));
}

// The offset is the follower's gain minus its master's: 512 - (-1024) = 1536.
TEST_F(ChannelEditsTest, LinkOffsetFollowsTheLinkChanges) {
  auto master = stored(0);
  master.pdb = -1024;
  ASSERT_TRUE(set_channel(0, master).ok());

  auto c = stored(3);
  c.incfg.link_id = 0;
  c.pdb = 512;
  ASSERT_TRUE(set_channel(3, c).ok());
  EXPECT_EQ(stored(3).link_offset_pdb, 1536);

  c.pdb = 1000;  // same master: the offset stays
  ASSERT_TRUE(set_channel(3, c).ok());
  EXPECT_EQ(stored(3).link_offset_pdb, 1536);

  c.incfg.link_id = 3;  // its own master again
  ASSERT_TRUE(set_channel(3, c).ok());
  EXPECT_EQ(stored(3).link_offset_pdb, 0);
}

TEST_F(ChannelEditsTest, PotRangeIsHeldSwappedAndClampsTheGain) {
  auto c = stored(2);
  c.incfg.link_id = 2;
  c.pdb = 500;
  // Own master at 500, which is below the 10 dB minimum set next.
  ASSERT_TRUE(set_channel(2, c).ok());
  h.sender->clear();
  h.advance(std::chrono::milliseconds(100));
  log::ScopedCapture capture("vl_zaderivezu::state=debug");

  // Ends given as 40 then 10 are swapped to 10..40 dB, that is 2560..10240, and the gain of 500 is
  // raised to 2560.
  ASSERT_TRUE(h.run(h.state->set_pot_range("10.0.0.5", 2, 40, 10)).ok());
  auto s = stored(2);
  EXPECT_EQ(s.pot_min_pdb, 2560);
  EXPECT_EQ(s.pot_max_pdb, 10240);
  EXPECT_EQ(s.pdb, 2560);
  EXPECT_EQ(capture.with_message("Channel pot range updated (UI edit)").at(0).field("clamped_pdb"), "Some(2560)");
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 2u);
  // The range packet carries the ends in dB, low end first, and is followed by the clamped gain.
  EXPECT_EQ(sent[0].bytes, (ControlPacket{0x02, 0x03, 0x02, 10, 40}));
  EXPECT_EQ(sent[1].bytes, (ControlPacket{0x02, 0x02, 0x02, 0x0a, 0x00}));

  // Ends of -10 and 70 dB are stored as 0..15360, that is 0..60 dB.
  ASSERT_TRUE(h.run(h.state->set_pot_range("10.0.0.5", 2, -10, 70)).ok());
  s = stored(2);
  EXPECT_EQ(s.pot_min_pdb, 0);
  EXPECT_EQ(s.pot_max_pdb, 15360);
}

// kGainOff is not a level and is not clamped by a new range.
TEST_F(ChannelEditsTest, GainOffSurvivesARangeChange) {
  auto c = stored(1);
  c.incfg.link_id = 1;
  c.pdb = state::kGainOff;
  ASSERT_TRUE(set_channel(1, c).ok());
  h.sender->clear();
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  ASSERT_TRUE(h.run(h.state->set_pot_range("10.0.0.5", 1, 10, 40)).ok());
  EXPECT_EQ(stored(1).pdb, state::kGainOff);
  // The log reports no clamped value.
  EXPECT_EQ(capture.with_message("Channel pot range updated (UI edit)").at(0).field("clamped_pdb"), "None");
  EXPECT_EQ(h.packets().size(), 1u);  // the range only
}

}  // namespace
}  // namespace vlz::test
