/*
 * Checks the steps that turn a resolved DNS-SD service into a device in the state.
 * ordered_ipv4_addresses keeps only IPv4 addresses and puts link-local 169.254/16 ones last.
 * device_record_from_service builds a fresh offline record, and remove_discovered_device deletes a
 * device by its exact instance name. RemovalTest registers devices through apply_resolved_device
 * with the state's current interface generation, then checks the state, the DeviceOffline events
 * and the log lines.
 */
#include "discovery/device_arrival.hpp"

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::test {
namespace {

using asio::ip::make_address;
using discovery::ordered_ipv4_addresses;
using Addresses = std::vector<asio::ip::address>;
using Texts = std::vector<std::string>;

TEST(DeviceArrival, RoutableAddressesComeBeforeLinkLocalOnes) {
  struct Case {
    Addresses in;
    Texts out;
  };
  // IPv6 addresses are dropped whatever their scope, so a list of only IPv6 addresses gives
  // nothing, just as an empty input does.
  const Case cases[] = {
      {{make_address("169.254.7.1"), make_address("192.168.1.20")}, {"192.168.1.20", "169.254.7.1"}},
      {{make_address("192.168.1.20"), make_address("169.254.7.1")}, {"192.168.1.20", "169.254.7.1"}},
      {{make_address("169.254.7.1")}, {"169.254.7.1"}},
      {{make_address("127.0.0.1")}, {"127.0.0.1"}},
      // Equal rank keeps the set's order; 169.253 and 170.254 are not link-local.
      {{make_address("169.254.0.1"), make_address("10.0.0.2"), make_address("169.253.0.1"),
        make_address("170.254.0.1")},
       {"10.0.0.2", "169.253.0.1", "170.254.0.1", "169.254.0.1"}},
      {{make_address("fe80::1"), make_address("2001:db8::5")}, {}},
      {{make_address("2001:db8::5"), make_address("10.0.0.1")}, {"10.0.0.1"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ordered_ipv4_addresses(c.in), c.out);
  }
}

TEST(DeviceArrival, ResolvedServiceBecomesAFreshRecord) {
  // A fixed time point lets last_seen be compared exactly.
  const json::SysTime now(std::chrono::seconds(1'700'000'000));
  const auto mk8 = discovery::device_record_from_service("192.168.1.20", "MK8-0A1B2C._veltran._udp.local.", 5353, now);
  // The device name is the label before the service type, and the model is the label's text before
  // the '-': "MK8-0A1B2C" gives "MK8", which maps to the VlMk8p product.
  EXPECT_EQ(mk8.address, "192.168.1.20");
  EXPECT_EQ(mk8.port, 5353);
  EXPECT_EQ(mk8.instance_name, "MK8-0A1B2C._veltran._udp.local.");
  EXPECT_EQ(mk8.device_name, "MK8-0A1B2C");
  EXPECT_EQ(mk8.model, "MK8");
  EXPECT_EQ(mk8.product_id, protocol::Product::named(protocol::Product::Kind::VlMk8p));
  EXPECT_EQ(mk8.last_seen, now);
  // Nothing has been learnt from the device yet: offline, not monitored, no firmware version, no
  // sequence number and no lost packets.
  EXPECT_FALSE(mk8.online);
  EXPECT_FALSE(mk8.monitoring);
  EXPECT_FALSE(mk8.firmware_version);
  EXPECT_FALSE(mk8.last_seq);
  EXPECT_EQ(mk8.packets_lost, 0u);
  // An MK8 record starts with eight default channel states while a TZ4 record has none, so the
  // channel count follows the product.
  ASSERT_EQ(mk8.channels.size(), 8u);
  for (const auto& c : mk8.channels) EXPECT_EQ(c, state::ChannelState{});

  const auto tz4 = discovery::device_record_from_service("10.0.0.7", "TZ4-000001._veltran._udp.local.", 1, now);
  EXPECT_EQ(tz4.product_id, protocol::Product::named(protocol::Product::Kind::VlTz4p));
  EXPECT_TRUE(tz4.channels.empty());

  // A name without a label still gives a present, empty device name.
  const auto bare = discovery::device_record_from_service("10.0.0.8", "._veltran._udp.local.", 1, now);
  EXPECT_EQ(bare.device_name, std::optional<std::string>(""));
  EXPECT_FALSE(bare.model);
}

class RemovalTest : public ::testing::Test {
 protected:
  // Passing the state's current interface generation makes apply_resolved_device accept the record
  // as belonging to the present pass.
  void discover(const std::string& address, const std::string& label) {
    const auto record =
        discovery::device_record_from_service(address, label + "._veltran._udp.local.", 1312, json::SysTime{});
    h.run(discovery::apply_resolved_device(h.state, record, h.state->interface_generation()));
  }
  StateHarness h;
};

TEST_F(RemovalTest, MatchingFullNameRemovesTheDevice) {
  discover("10.0.0.5", "MK8-0A1B2C");
  discover("10.0.0.6", "MK8-0A1B2D");
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu=debug");
  // Without a last address, the device is found by its name alone.
  discovery::remove_discovered_device(*h.state, "MK8-0A1B2C._veltran._udp.local.", std::nullopt);

  EXPECT_FALSE(h.state->get_device("10.0.0.5"));
  EXPECT_TRUE(h.state->get_device("10.0.0.6"));
  // The removal emits exactly one DeviceOffline for the removed address, and logs one Info line
  // under the discovery target carrying both address and instance.
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(as<state::DeviceOffline>(msgs[0]).address, "10.0.0.5");
  const auto logged = capture.with_message("mDNS: removing device from state");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Info);
  EXPECT_EQ(logged[0].target, "vl_zaderivezu::discovery");
  EXPECT_EQ(logged[0].field("address"), "10.0.0.5");
  EXPECT_EQ(logged[0].field("instance"), "MK8-0A1B2C._veltran._udp.local.");
}

// Where the browse last registered the service is only where the search starts.
TEST_F(RemovalTest, TheLastAddressIsLookedAtFirstAndTheNameStillDecides) {
  struct Case {
    const char* what;
    std::optional<std::string> last_address;
  };
  const Case cases[] = {
      {"the device is there", "10.0.0.5"},
      {"another device is there", "10.0.0.6"},
      {"nothing is there", "10.0.0.99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each iteration discovers both devices again, so the three cases run in turn on one harness.
    discover("10.0.0.5", "MK8-0A1B2C");
    discover("10.0.0.6", "MK8-0A1B2D");
    discovery::remove_discovered_device(*h.state, "MK8-0A1B2C._veltran._udp.local.", c.last_address);
    EXPECT_FALSE(h.state->get_device("10.0.0.5"));
    EXPECT_TRUE(h.state->get_device("10.0.0.6"));
  }
}

TEST_F(RemovalTest, OnlyAnExactMatchRemoves) {
  discover("10.0.0.5", "MK8-0A1B2C");
  EventLog events(*h.events);
  // A case difference, a missing trailing dot, the bare label and another name all miss. Each logs
  // the not-found line with the name as given, and neither the device nor the event log changes.
  for (const char* name : {"mk8-0a1b2c._veltran._udp.local.", "MK8-0A1B2C._veltran._udp.local", "MK8-0A1B2C",
                           "Other._veltran._udp.local."}) {
    SCOPED_TRACE(name);
    log::ScopedCapture capture("vl_zaderivezu=debug");
    discovery::remove_discovered_device(*h.state, name, "10.0.0.5");
    const auto logged = capture.with_message("mDNS: service removed but device not found in state");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].field("instance"), name);
  }
  EXPECT_TRUE(h.state->get_device("10.0.0.5"));
  EXPECT_TRUE(events.take().empty());
}

}  // namespace
}  // namespace vlz::test
