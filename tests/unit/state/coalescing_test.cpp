#include <gtest/gtest.h>

#include "log/log.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

using namespace std::chrono_literals;

// The CONTROL output on the harness's manual clock, sender and polled io_context.
class CoalescingTest : public ::testing::Test {
 protected:
  CoalescingTest() { active->replace("eth0", asio::ip::make_address_v4("10.0.0.1")); }

  void schedule(const std::string& address, state::ControlCommand command) {
    h.run(control->schedule(net::ControlTarget(address), command));
  }
  void gain(std::uint8_t channel, std::int16_t pdb, const std::string& address = "10.0.0.5") {
    schedule(address, state::PdbCommand{channel, pdb});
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
  std::shared_ptr<state::ActiveInterface> active = std::make_shared<state::ActiveInterface>();
  std::shared_ptr<state::ControlOut> control =
      std::make_shared<state::ControlOut>(h.io.get_executor(), h.sender, h.clock, active);
};

protocol::ControlPacket packet_of(const state::ControlCommand& command) {
  return std::visit([](const auto& c) { return c.packet(); }, command);
}

// Each kind on its own: a first value goes out at once, a second and third inside the window are
// held and only the third goes out when the window has run out, while another window of the same
// kind (another channel, meter reference or device) is not held back.
TEST_F(CoalescingTest, EveryKindHasAWindowPerDeviceAndSlot) {
  struct Case {
    const char* coalesced;  // the TRACE line of a value held while a flush is pending
    std::function<state::ControlCommand(int)> command;
    std::string other_address;
    state::ControlCommand other;
  };
  const Case cases[] = {
      {"TX: CONTROL incfg coalesced (trailing flush already pending)",
       [](int v) { return state::IncfgCommand{2, static_cast<std::uint16_t>(0x0200 | v)}; }, "10.0.0.5",
       state::IncfgCommand{3, 0x0301}},
      {"TX: CONTROL pdb coalesced (trailing flush already pending)",
       [](int v) { return state::PdbCommand{2, static_cast<std::int16_t>(v * 256)}; }, "10.0.0.5",
       state::PdbCommand{3, 256}},
      {"TX: CONTROL pot coalesced (trailing flush already pending)",
       [](int v) { return state::PotCommand{2, 0, static_cast<std::int8_t>(v * 10)}; }, "10.0.0.5",
       state::PotCommand{3, 0, 10}},
      {"TX: CONTROL fs coalesced (trailing flush already pending)",
       [](int v) { return state::FsCommand{static_cast<std::uint8_t>(v - 1)}; }, "10.0.0.6", state::FsCommand{0}},
      {"TX: CONTROL led coalesced (trailing flush already pending)",
       [](int v) { return state::LedCommand{static_cast<std::uint8_t>(v * 10)}; }, "10.0.0.6", state::LedCommand{10}},
      {"TX: CONTROL pot_lock coalesced (trailing flush already pending)",
       [](int v) { return state::PotLockCommand{v % 2 == 1}; }, "10.0.0.6", state::PotLockCommand{true}},
      {"TX: CONTROL mref coalesced (trailing flush already pending)",
       [](int v) { return state::MrefCommand{0, static_cast<std::int16_t>(-256 * v)}; }, "10.0.0.5",
       state::MrefCommand{2, 1536}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coalesced);
    StateHarness fresh;
    auto out = std::make_shared<state::ControlOut>(fresh.io.get_executor(), fresh.sender, fresh.clock, active);
    log::ScopedCapture capture("vl_zaderivezu::state=trace");
    fresh.run(out->schedule(net::ControlTarget("10.0.0.5"), c.command(1)));
    fresh.advance(10ms);
    fresh.run(out->schedule(net::ControlTarget("10.0.0.5"), c.command(2)));
    fresh.run(out->schedule(net::ControlTarget(c.other_address), c.other));
    fresh.advance(20ms);
    fresh.run(out->schedule(net::ControlTarget("10.0.0.5"), c.command(3)));
    fresh.advance(19ms);
    EXPECT_EQ(fresh.packets().size(), 2u);
    fresh.advance(1ms);

    const auto sent = fresh.packets();
    ASSERT_EQ(sent.size(), 3u);
    const std::vector<std::pair<long, protocol::ControlPacket>> want = {
        {0, packet_of(c.command(1))}, {10, packet_of(c.other)}, {50, packet_of(c.command(3))}};
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(sent[i].at.count(), want[i].first) << "packet " << i;
      EXPECT_EQ(sent[i].bytes, want[i].second) << "packet " << i;
      EXPECT_EQ(sent[i].target.address().to_string(), i == 1 ? c.other_address : "10.0.0.5");
    }
    EXPECT_EQ(capture.with_message(c.coalesced).size(), 1u);
  }
}

TEST_F(CoalescingTest, KindsNeverHoldEachOtherBack) {
  const state::ControlCommand all[] = {state::IncfgCommand{0, 1},  state::PdbCommand{0, 256},
                                       state::PotCommand{0, 0, 60}, state::FsCommand{1},
                                       state::LedCommand{50},       state::PotLockCommand{true},
                                       state::MrefCommand{0, -4608}};
  for (const auto& command : all) schedule("10.0.0.5", command);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), std::size(all));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].at, 0ms);
    EXPECT_EQ(sent[i].bytes, packet_of(all[i]));
  }
}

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
  schedule("10.0.0.5", state::LedCommand{10});
  schedule("10.0.0.6", state::LedCommand{10});
  EXPECT_EQ(h.packets().size(), 5u);
  for (const auto& p : h.packets()) EXPECT_EQ(p.at, 0ms);
}

TEST_F(CoalescingTest, LedIsCoalescedPerDeviceAndCappedOnTheWire) {
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  schedule("10.0.0.5", state::LedCommand{150});
  h.advance(10ms);
  schedule("10.0.0.5", state::LedCommand{20});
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
  active->replace("eth0", std::nullopt);
  log::ScopedCapture capture("vl_zaderivezu::state=warn");
  gain(0, 100);
  h.advance(10ms);
  gain(0, 200);  // held: the window counts from the drop
  EXPECT_EQ(capture.with_message("TX: CONTROL pdb dropped — no active interface IP cached").size(), 1u);
  h.advance(40ms);
  EXPECT_EQ(capture.with_message("TX: CONTROL pdb dropped — no active interface IP cached").size(), 2u);
  EXPECT_TRUE(h.packets().empty());
}

}  // namespace
}  // namespace vlz::test
