#include <gtest/gtest.h>

#include "log/log.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

using namespace std::chrono_literals;

class CoalescingTest : public ::testing::Test {
 protected:
  void SetUp() override { h.select("eth0", "10.0.0.1"); }
  void gain(std::uint8_t channel, std::int16_t pdb, const std::string& address = "10.0.0.5") {
    h.run(h.state->schedule_pdb_send(address, channel, pdb));
  }
  // (time in ms, channel, gain) of every gain packet sent.
  std::vector<std::tuple<long, int, int>> gains() {
    std::vector<std::tuple<long, int, int>> out;
    for (const auto& p : h.packets()) {
      out.emplace_back(p.at.count(), p.bytes[2], static_cast<std::int16_t>(p.bytes[3] << 8 | p.bytes[4]));
    }
    return out;
  }
  StateHarness h;
};

TEST_F(CoalescingTest, BurstGivesALeadingAndOneTrailingSendWithTheNewestValue) {
  log::ScopedCapture capture("vl_zaderivezu::state=trace");
  gain(0, 100);  // t = 0: out at once
  h.advance(10ms);
  gain(0, 200);  // held, flush scheduled for t = 50
  h.advance(20ms);
  gain(0, 300);  // replaces 200
  h.advance(19ms);
  EXPECT_EQ(gains().size(), 1u);
  h.advance(1ms);
  using G = std::vector<std::tuple<long, int, int>>;
  EXPECT_EQ(gains(), (G{{0, 0, 100}, {50, 0, 300}}));
  const auto coalesced = capture.with_message("TX: CONTROL pdb coalesced (trailing flush already pending)");
  ASSERT_EQ(coalesced.size(), 1u);
  EXPECT_EQ(coalesced[0].field("pdb"), "300");

  // The trailing send opened a new window: a value before t = 100 waits for it.
  h.advance(30ms);
  gain(0, 400);
  EXPECT_EQ(gains().size(), 2u);
  h.advance(20ms);
  EXPECT_EQ(gains().back(), (std::tuple<long, int, int>{100, 0, 400}));
}

TEST_F(CoalescingTest, ValueExactlyOneWindowLaterGoesOutAtOnce) {
  gain(0, 100);
  h.advance(50ms);
  gain(0, 200);
  using G = std::vector<std::tuple<long, int, int>>;
  EXPECT_EQ(gains(), (G{{0, 0, 100}, {50, 0, 200}}));
}

TEST_F(CoalescingTest, ValueAfterItsWindowOvertakesASleepingFlush) {
  gain(0, 100);
  h.advance(40ms);
  gain(0, 200);  // flush due at 50
  h.clock->advance_without_waking(20ms);  // t = 60, but the flush has not run yet
  gain(0, 300);                           // elapsed 60 ms: out at once, 200 dropped
  h.advance(0ms);                         // the flush wakes and finds nothing
  using G = std::vector<std::tuple<long, int, int>>;
  EXPECT_EQ(gains(), (G{{0, 0, 100}, {60, 0, 300}}));
}

TEST_F(CoalescingTest, LateFlushLeavesANewWindowsValueToItsOwnFlush) {
  gain(0, 100);
  h.advance(40ms);
  gain(0, 200);  // flush due at 50
  h.clock->advance_without_waking(20ms);
  gain(0, 300);  // t = 60: out at once, a new window until 110
  h.clock->advance_without_waking(5ms);
  gain(0, 400);  // t = 65: held, its own flush due at 110
  h.advance(0ms);  // the first flush wakes only now, inside the new window
  using G = std::vector<std::tuple<long, int, int>>;
  EXPECT_EQ(gains(), (G{{0, 0, 100}, {60, 0, 300}}));
  h.advance(45ms);
  EXPECT_EQ(gains(), (G{{0, 0, 100}, {60, 0, 300}, {110, 0, 400}}));
}

TEST_F(CoalescingTest, KeysNeverHoldEachOtherBack) {
  gain(0, 100);
  gain(1, 100);
  gain(0, 100, "10.0.0.6");
  h.run(h.state->schedule_led_send("10.0.0.5", 10));
  h.run(h.state->schedule_led_send("10.0.0.6", 10));
  EXPECT_EQ(h.packets().size(), 5u);
  for (const auto& p : h.packets()) EXPECT_EQ(p.at, 0ms);
}

TEST_F(CoalescingTest, LedIsCoalescedPerDeviceAndCappedOnTheWire) {
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  h.run(h.state->schedule_led_send("10.0.0.5", 150));
  h.advance(10ms);
  h.run(h.state->schedule_led_send("10.0.0.5", 20));
  h.advance(40ms);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes, (protocol::ControlPacket{0x02, 0x05, 100, 0, 0}));
  EXPECT_EQ(sent[1].at, 50ms);
  EXPECT_EQ(sent[1].bytes[2], 20);
  EXPECT_EQ(capture.with_message("TX: CONTROL led").at(0).field("led"), "150");
}

TEST_F(CoalescingTest, GainOnTheWireAndInTheLog) {
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  gain(0, 0);
  gain(1, -6144);
  const auto sent = h.packets();
  EXPECT_EQ(sent[0].bytes, (protocol::ControlPacket{0x02, 0x02, 0x00, 0x00, 0x01}));
  const auto logged = capture.with_message("TX: CONTROL pdb");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].field("pdb"), "0x0001");
  EXPECT_EQ(logged[1].field("pdb"), "0xe800");
  EXPECT_EQ(logged[1].field("target"), "10.0.0.5:1312");
}

TEST_F(CoalescingTest, WithoutInterfaceAddressTheDropStillCountsTheWindow) {
  StateHarness bare;
  bare.interfaces = {iface("eth0", std::nullopt)};
  ASSERT_TRUE(bare.state->switch_interface("eth0").ok());
  log::ScopedCapture capture("vl_zaderivezu::state=warn");
  bare.run(bare.state->schedule_pdb_send("10.0.0.5", 0, 100));
  bare.advance(10ms);
  bare.run(bare.state->schedule_pdb_send("10.0.0.5", 0, 200));  // held: the window counts from the drop
  EXPECT_EQ(capture.with_message("TX: CONTROL pdb dropped — no active interface IP cached").size(), 1u);
  bare.advance(40ms);
  EXPECT_EQ(capture.with_message("TX: CONTROL pdb dropped — no active interface IP cached").size(), 2u);
  EXPECT_TRUE(bare.packets().empty());
}

}  // namespace
}  // namespace vlz::test
