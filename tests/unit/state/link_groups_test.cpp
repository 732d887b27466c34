#include <gtest/gtest.h>

#include "log/log.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

class LinkGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.select("eth0", "10.0.0.1");
    h.add_device("10.0.0.5");
  }
  // Gives channel `follower` the master `master` (as the device reports it) and the offset
  // `offset` (as a client's edit sets it, in a range wide enough for it), then the range
  // min_db..max_db as the device reports it, with the follower's gain at its low end.
  void link(std::size_t follower, std::uint8_t master, std::int16_t offset, std::int8_t min_db, std::int8_t max_db) {
    auto report = h.report_of("10.0.0.5");
    report.incfg[follower].link_id = master;
    h.hear("10.0.0.5", report);
    auto c = channel(follower);
    c.incfg.link_id = static_cast<std::uint8_t>(follower);  // own master first, so the next edit computes a fresh offset
    ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", follower, c)).ok());
    c.incfg.link_id = master;
    c.pdb = offset;  // with the master at 0, the offset is the own gain
    ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", follower, c)).ok());
    report.pot[follower] = {min_db, max_db};
    report.pdb[follower] = static_cast<std::int16_t>(min_db * 256);
    h.hear("10.0.0.5", report);
    h.advance(std::chrono::milliseconds(100));
    h.sender->clear();
  }
  state::ChannelState channel(std::size_t i) { return h.state->get_device("10.0.0.5")->channels[i]; }
  void propagate(std::uint64_t master, std::int16_t pdb) { h.run(h.state->propagate_link_gain("10.0.0.5", master, pdb)); }

  StateHarness h;
};

TEST_F(LinkGroupsTest, FollowersTakeMasterPlusOffsetHeldInTheirRange) {
  link(1, 0, 512, -10, 0);
  link(2, 0, 2048, -10, 0);
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  propagate(0, -1536);

  EXPECT_EQ(channel(1).pdb, -1024);
  EXPECT_EQ(channel(2).pdb, 0);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes, (protocol::ControlPacket{0x02, 0x02, 0x01, 0xfc, 0x00}));
  EXPECT_EQ(sent[1].bytes, (protocol::ControlPacket{0x02, 0x02, 0x02, 0x00, 0x01}));
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(as<state::ChannelUpdate>(msgs[0]).channel, 1u);
  EXPECT_EQ(as<state::ChannelUpdate>(msgs[1]).channel, 2u);
  const auto logged = capture.with_message("Propagating gain to LNK followers (DCA: master + offset, clamped)");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("followers"), "[(1, -1024, 512), (2, 0, 2048)]");
}

TEST_F(LinkGroupsTest, MasterOffTakesEveryFollowerOff) {
  link(1, 0, 512, 10, 20);
  propagate(0, state::kGainOff);
  EXPECT_EQ(channel(1).pdb, state::kGainOff);
  EXPECT_EQ(h.packets().at(0).bytes, (protocol::ControlPacket{0x02, 0x02, 0x01, 0x80, 0x00}));
}

TEST_F(LinkGroupsTest, SumSaturatesBeforeTheRangeHoldsIt) {
  link(1, 0, 2000, -128, 127);
  propagate(0, 32000);
  EXPECT_EQ(channel(1).pdb, 32512);  // 34000 saturates at 32767, then the range's end (127 dB) holds it
}

TEST_F(LinkGroupsTest, OnlyDirectFollowersAndOnlyChangedOnes) {
  link(1, 0, 256, -128, 127);
  link(2, 1, 256, -128, 127);  // follows the follower: not visited
  const auto untouched = channel(2).pdb;
  propagate(0, 1024);
  EXPECT_EQ(channel(1).pdb, 1280);
  EXPECT_EQ(channel(2).pdb, untouched);
  h.sender->clear();
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  h.advance(std::chrono::milliseconds(100));
  propagate(0, 1024);  // nothing changes: no packet, no event, no log
  EXPECT_TRUE(h.packets().empty());
  EXPECT_TRUE(events.take().empty());
  EXPECT_TRUE(capture.with_message("Propagating gain to LNK followers (DCA: master + offset, clamped)").empty());
  propagate(7, 1024);  // a channel nobody follows
  propagate(0, 1024);
  EXPECT_TRUE(h.packets().empty());
}

TEST_F(LinkGroupsTest, ReversedRangeOfAFollowerIsWellDefinedAndOthersStillFollow) {
  link(1, 0, 0, 10, -10);  // devices do report min above max
  link(2, 0, 256, -128, 127);
  propagate(0, 5000);
  EXPECT_EQ(channel(1).pdb, -2560);  // above the maximum: the maximum wins
  EXPECT_EQ(channel(2).pdb, 5256);
  propagate(0, -5000);
  EXPECT_EQ(channel(1).pdb, 2560);  // below the minimum: the minimum
}

TEST_F(LinkGroupsTest, ClientEditOfAMasterMovesItsFollowers) {
  link(3, 0, 512, -128, 127);
  auto master = channel(0);
  master.pdb = -1024;
  ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", 0, master)).ok());
  EXPECT_EQ(channel(3).pdb, -512);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 3u);  // incfg and gain of the master, then the follower's gain
  EXPECT_EQ(sent[2].bytes, (protocol::ControlPacket{0x02, 0x02, 0x03, 0xfe, 0x00}));
}

}  // namespace
}  // namespace vlz::test
