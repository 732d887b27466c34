/*
 * Drives run_mdns_browser against the discovery harness's fake mDNS stack. The browser waits until
 * an interface is selected, then starts a session, enables that interface, browses the service
 * type and applies the events from the browse queue to the state. Each restart signal from an
 * interface switch shuts that session down and begins a new pass. The tests cover registration at
 * the routable IPv4 address, removal, event ordering per service, dropped stale arrivals, bounded
 * log lines, failure handling and UTF-8 repair.
 */
#include "discovery/device_browser.hpp"

#include <gtest/gtest.h>

#include "discovery_harness.hpp"
#include "log/log.hpp"

namespace vlz::test {
namespace {

using asio::ip::make_address;
using discovery::ServiceFound;
using discovery::ServiceRemoved;
using discovery::ServiceResolved;

constexpr const char* kType = "_veltran._udp.local.";
const std::string kMk8 = "MK8-0A1B2C._veltran._udp.local.";

// Every resolved event shares host name, port 1312 and one TXT property, so only the name and the
// addresses vary.
ServiceResolved resolved(const std::string& full_name, std::vector<asio::ip::address> addresses) {
  return ServiceResolved{full_name, "mk8-0a1b2c.local.", 1312, std::move(addresses), {"fw=1.8"}};
}

class BrowserTest : public ::testing::Test {
 protected:
  // The browser coroutine runs on the harness's context; each test drains it before looking at
  // sessions, logs or state.
  void start() {
    asio::co_spawn(h.io, discovery::run_mdns_browser(h.state, h.mdns), rethrow);
    h.drain();
  }
  void started_on(const std::string& name) {
    h.switch_to(name);
    start();
  }
  // Events go to the newest session, the one the current pass browses.
  void push(discovery::MdnsEvent event) {
    h.last_session().push(std::move(event));
    h.drain();
  }

  DiscoveryHarness h;
};

TEST_F(BrowserTest, WithoutAnInterfaceItWaitsThenBrowsesTheSelectedOne) {
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  EXPECT_EQ(capture.with_message("mDNS browser: no interface selected, waiting…").size(), 1u);
  // No session exists before an interface is chosen.
  EXPECT_TRUE((h.mdns->session_count() == 0));

  h.switch_to("eth1");
  h.drain();
  ASSERT_EQ(h.mdns->session_count(), 1u);
  EXPECT_EQ(h.session(0).enabled, std::vector<std::string>{"eth1"});
  EXPECT_EQ(h.session(0).browsed, std::vector<std::string>{kType});
  const auto starting = capture.with_message("mDNS browser starting");
  ASSERT_EQ(starting.size(), 1u);
  EXPECT_EQ(starting[0].field("service_type"), kType);
  EXPECT_EQ(starting[0].field("interface"), "eth1");
  EXPECT_EQ(capture.with_message("mDNS browse registered, waiting for events…").size(), 1u);
}

TEST_F(BrowserTest, ResolvedServiceIsRegisteredAtItsRoutableAddress) {
  started_on("eth0");
  log::ScopedCapture capture("vl_zaderivezu=debug");
  // A found service is only logged; nothing is registered until it resolves.
  push(ServiceFound{kType, kMk8});
  EXPECT_EQ(capture.with_message("mDNS: service found (resolving…)").size(), 1u);
  EXPECT_TRUE(h.state->list_devices().empty());

  push(resolved(kMk8, {make_address("169.254.7.1"), make_address("fe80::1"), make_address("192.168.1.20")}));
  const auto logged = capture.with_message("mDNS: service resolved");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("fullname"), kMk8);
  EXPECT_EQ(logged[0].field("hostname"), "mk8-0a1b2c.local.");
  EXPECT_EQ(logged[0].field("port"), "1312");
  EXPECT_EQ(logged[0].field("ipv4"), R"(["192.168.1.20", "169.254.7.1"])");
  EXPECT_EQ(logged[0].field("all_addresses"), R"(["169.254.7.1", "fe80::1", "192.168.1.20"])");
  EXPECT_EQ(logged[0].field("properties"), R"(["fw=1.8"])");

  const auto device = h.state->get_device("192.168.1.20");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->instance_name, kMk8);
  EXPECT_EQ(device->device_name, "MK8-0A1B2C");
  EXPECT_EQ(device->product_id, protocol::Product::named(protocol::Product::Kind::VlMk8p));
  EXPECT_EQ(device->channels.size(), 8u);
  // A fresh record stays offline until something else marks it online.
  EXPECT_FALSE(device->online);
  EXPECT_EQ(h.state->list_devices().size(), 1u);
}

TEST_F(BrowserTest, ServiceWithoutIpv4IsNotRegistered) {
  started_on("eth0");
  log::ScopedCapture capture("vl_zaderivezu=debug");
  push(resolved(kMk8, {make_address("fe80::1")}));
  const auto warned = capture.with_message("mDNS: service resolved but no IPv4 address found");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, log::Level::Warn);
  EXPECT_EQ(warned[0].field("all_addresses"), R"(["fe80::1"])");
  EXPECT_TRUE(h.state->list_devices().empty());
}

TEST_F(BrowserTest, RemovedServiceTakesItsDeviceAway) {
  started_on("eth0");
  push(resolved(kMk8, {make_address("10.0.0.5")}));
  // The event log starts after the arrival, so only the removal's event is counted.
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu=debug");
  push(ServiceRemoved{kType, kMk8});
  const auto warned = capture.with_message("mDNS: service removed");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].field("fullname"), kMk8);
  EXPECT_EQ(capture.with_message("mDNS: removing device from state").size(), 1u);
  EXPECT_TRUE(h.state->list_devices().empty());
  EXPECT_EQ(events.take().size(), 1u);

  // A service that was never registered: only the removal's own events.
  capture.clear();
  push(ServiceRemoved{kType, "TZ4-000001._veltran._udp.local."});
  EXPECT_EQ(capture.with_message("mDNS: service removed").size(), 1u);
  EXPECT_EQ(capture.with_message("mDNS: service removed but device not found in state").size(), 1u);
  EXPECT_TRUE(events.take().empty());
}

TEST_F(BrowserTest, EventsOfOneServiceTakeEffectInTheOrderTheyCame) {
  started_on("eth0");
  // A device that goes away and at once comes back: it must end up registered.
  push(resolved(kMk8, {make_address("10.0.0.5")}));
  h.last_session().push(ServiceRemoved{kType, kMk8});
  h.last_session().push(resolved(kMk8, {make_address("10.0.0.6")}));
  h.drain();
  auto devices = h.state->list_devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].address, "10.0.0.6");

  // And one that comes and goes at once must end up gone.
  h.last_session().push(ServiceRemoved{kType, kMk8});
  h.last_session().push(resolved(kMk8, {make_address("10.0.0.7")}));
  h.last_session().push(ServiceRemoved{kType, kMk8});
  h.drain();
  EXPECT_TRUE(h.state->list_devices().empty());
}

TEST_F(BrowserTest, ArrivalsOfAnEndedPassDoNotComeBack) {
  started_on("eth0");
  // Read by the old pass before it notices the switch: the registry refuses the stale record.
  h.last_session().push(resolved(kMk8, {make_address("10.0.0.5")}));
  h.switch_to("eth1");
  h.drain();
  EXPECT_TRUE(h.state->list_devices().empty());
  // The eth0 session was shut down once, and the new session enabled eth1.
  ASSERT_EQ(h.mdns->session_count(), 2u);
  EXPECT_EQ(h.session(0).shutdowns, 1);
  EXPECT_EQ(h.session(1).enabled, std::vector<std::string>{"eth1"});

  // Arriving after the switch: dropped with the old session's queue.
  h.switch_to("eth0");
  h.session(1).push(resolved(kMk8, {make_address("10.0.1.5")}));
  h.drain();
  EXPECT_TRUE(h.state->list_devices().empty());

  // The current pass registers as usual.
  push(resolved(kMk8, {make_address("10.0.0.5")}));
  EXPECT_EQ(h.state->list_devices().size(), 1u);
}

// Both switches land before the browser runs, so only one new pass starts, and it reads the
// interface active by then, eth0. The single stop line names the interface the stopped pass was
// on.
TEST_F(BrowserTest, TwoQuickSwitchesEndOnTheInterfaceActiveThen) {
  started_on("eth0");
  log::ScopedCapture capture("vl_zaderivezu=info");
  h.switch_to("eth1");
  h.switch_to("eth0");
  h.drain();
  ASSERT_EQ(h.mdns->session_count(), 2u);
  EXPECT_EQ(h.session(1).enabled, std::vector<std::string>{"eth0"});
  const auto stopping = capture.with_message("mDNS browser stopping (restart signal received)");
  ASSERT_EQ(stopping.size(), 1u);
  EXPECT_EQ(stopping[0].field("interface"), "eth0");
}

TEST_F(BrowserTest, ARestartWaitingWhenAPassStartsLeavesItsBrowseStartedAndTheNextPassBrowsing) {
  started_on("eth0");
  log::ScopedCapture capture("vl_zaderivezu=debug");
  // A second restart lands while the pass that the first one began is still starting its session,
  // as one from another thread can: that pass finds it waiting as soon as it has started.
  int starts = 0;
  // prepare runs as each new session is set up. On the first, the one the test's restart begins,
  // it sends a second restart while that pass is still starting.
  h.mdns->prepare = [&](FakeSession&) {
    if (++starts == 1) (void)h.state->restarts().send(state::RestartSignal{});
  };
  (void)h.state->restarts().send(state::RestartSignal{});
  h.drain();

  EXPECT_TRUE(capture.with_message("Failed to start mDNS browse").empty());
  EXPECT_TRUE(capture.with_message("mDNS browser crashed").empty());
  // Three sessions: the original one; the one the first restart began, which registered its browse
  // and was then shut down once by the second restart; and the last, still open.
  ASSERT_EQ(h.mdns->session_count(), 3u);
  EXPECT_EQ(capture.with_message("mDNS browse registered, waiting for events…").size(), 2u);
  EXPECT_EQ(h.session(1).shutdowns, 1);
  EXPECT_EQ(h.last_session().shutdowns, 0);
  // The last pass browses on: what it finds is registered.
  push(resolved(kMk8, {make_address("10.0.0.5")}));
  EXPECT_EQ(h.state->list_devices().size(), 1u);
}

// A client that switches over and over has every device found, resolved and registered anew by
// every pass: those lines are held to a burst per device, however many passes there are.
TEST_F(BrowserTest, ADeviceFoundAgainByEveryPassWritesABoundedNumberOfLines) {
  started_on("eth0");
  log::ScopedCapture capture("vl_zaderivezu=debug");
  // Each of two hundred passes finds and resolves the same device again.
  for (int pass = 0; pass < 200; ++pass) {
    h.switch_to("eth0");
    h.drain();
    push(ServiceFound{kType, kMk8});
    push(resolved(kMk8, {make_address("10.0.0.5")}));
    ASSERT_TRUE(h.state->get_device("10.0.0.5"));
  }
  // The bound of 20 is twice the burst, which leaves room for the per-second allowance while a
  // count that grew with the passes would exceed it.
  for (const char* message : {"mDNS: service found (resolving…)", "mDNS: service resolved", "Parsed mDNS instance name",
                              "Device discovered (new)"}) {
    // A burst of 10, then about one a second; the passes take far less than a second.
    EXPECT_LE(capture.with_message(message).size(), 20u) << message;
  }
}

TEST_F(BrowserTest, ShutdownEndsTheBrowseLoopQuietly) {
  started_on("eth0");
  log::ScopedCapture capture("vl_zaderivezu=debug");
  h.switch_to("eth1");
  h.drain();
  // Switching shuts the eth0 session, which closes its queue. The browser logs that close with a
  // non-empty error and ends the pass without the crash line.
  const auto closed = capture.with_message("mDNS receiver closed (daemon shut down)");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_FALSE(closed[0].field("error")->empty());
  EXPECT_TRUE(capture.with_message("mDNS browser crashed").empty());
}

TEST_F(BrowserTest, FailuresAreLoggedAndTheBrowserWaitsForTheNextSwitch) {
  // fail_start makes starting a session fail with that text; the browser logs it and waits for the
  // next switch instead of ending.
  h.mdns->fail_start = "no stack";
  log::ScopedCapture capture("vl_zaderivezu=debug");
  started_on("eth0");
  const auto failed = capture.with_message("Failed to create mDNS daemon");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].field("error"), "no stack");

  h.mdns->fail_start.reset();
  // Every session now fails to enable, to browse and to shut down. The failed enable is only
  // logged, while the failed browse ends the pass as a crash carrying the browse error.
  h.mdns->prepare = [](FakeSession& s) {
    s.fail_enable = "No such device";
    s.fail_browse = "browse refused";
    s.fail_shutdown = "already down";
  };
  h.switch_to("eth1");
  h.drain();
  const auto enable = capture.with_message("mDNS: enable_interface failed — browser may see no devices");
  ASSERT_EQ(enable.size(), 1u);
  EXPECT_EQ(enable[0].field("error"), "No such device");
  EXPECT_EQ(enable[0].field("interface"), "eth1");
  const auto refused = capture.with_message("Failed to start mDNS browse");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].field("service"), kType);
  const auto crashed = capture.with_message("mDNS browser crashed");
  ASSERT_EQ(crashed.size(), 1u);
  EXPECT_EQ(crashed[0].field("error"), "browse refused");

  h.mdns->prepare = nullptr;
  // With prepare cleared the next pass works. The failing session's shutdown is logged, and the
  // second session browses once, since the first start never made one.
  h.switch_to("eth0");
  h.drain();
  EXPECT_EQ(capture.with_message("mDNS: shutdown signal failed").size(), 1u);
  ASSERT_EQ(h.mdns->session_count(), 2u);
  EXPECT_EQ(h.last_session().browsed.size(), 1u);
}

TEST_F(BrowserTest, NetworkTextIsMadeValidUtf8BeforeItReachesTheState) {
  started_on("eth0");
  // 0xFF and 0xFE are each replaced with U+FFFD, encoded as EF BF BD, in both the instance name
  // and the device name.
  const std::string broken = "MK8-0A1B2C\xff\xfe._veltran._udp.local.";
  push(resolved(broken, {make_address("10.0.0.5")}));
  const auto device = h.state->get_device("10.0.0.5");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->instance_name, "MK8-0A1B2C\xEF\xBF\xBD\xEF\xBF\xBD._veltran._udp.local.");
  EXPECT_EQ(device->device_name, "MK8-0A1B2C\xEF\xBF\xBD\xEF\xBF\xBD");

  // The removal carries the same bytes and finds it.
  push(ServiceRemoved{kType, broken});
  // The removal's name is repaired the same way before the exact-name match, so it finds the
  // stored device.
  EXPECT_TRUE(h.state->list_devices().empty());
}

}  // namespace
}  // namespace vlz::test
