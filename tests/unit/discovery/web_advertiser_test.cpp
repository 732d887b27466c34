/*
 * Tests the mDNS advertiser coroutine, which follows the interface selection. When the selected
 * interface has an address, the advertiser opens a session, enables that interface and registers
 * the web service under the interface's IPv4 address. Each switch, even to the interface already
 * in use, tears the previous session down by unregistering the service and shutting the session
 * down, and then starts anew. Failures of the stack are logged and waited out until the next
 * switch, and the fake stack records every session and command so the tests can check them.
 */
#include "discovery/web_advertiser.hpp"

#include <gtest/gtest.h>

#include "discovery_harness.hpp"
#include "log/log.hpp"

namespace vlz::test {
namespace {

// The instance name joined with the _http._tcp.local. service type.
constexpr const char* kFullName = "vl-zaderivezu._http._tcp.local.";

class AdvertiserTest : public ::testing::Test {
 protected:
  void start() {
    // rethrow makes an exception that ends the advertiser surface in the test instead of passing
    // silently.
    asio::co_spawn(h.io, discovery::run_mdns_advertiser(h.state, h.mdns), rethrow);
    h.drain();
  }
  void switch_to(const std::string& name) {
    h.switch_to(name);
    // Drains after each switch so the advertiser has reacted before the checks.
    h.drain();
  }

  DiscoveryHarness h;
};

TEST_F(AdvertiserTest, AnnouncesTheWebServiceOnceAnInterfaceIsSelected) {
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  // With no interface selected, nothing reaches the stack.
  EXPECT_EQ(capture.with_message("mDNS advertiser: no active interface, waiting…").size(), 1u);
  EXPECT_TRUE((h.mdns->session_count() == 0));

  switch_to("eth0");
  ASSERT_EQ(h.mdns->session_count(), 1u);
  EXPECT_EQ(h.session(0).enabled, std::vector<std::string>{"eth0"});
  ASSERT_EQ(h.session(0).registered.size(), 1u);
  const auto& record = h.session(0).registered[0];
  EXPECT_EQ(record.service_type, "_http._tcp.local.");
  EXPECT_EQ(record.instance_name, "vl-zaderivezu");
  EXPECT_EQ(record.host_name, "vl-zaderivezu.local.");
  // The address is that of the selected interface, eth0 in the harness.
  EXPECT_EQ(record.address.to_string(), "10.0.0.1");
  EXPECT_EQ(record.port, 8080);
  EXPECT_TRUE(record.txt.empty());
  EXPECT_EQ(record.full_name(), kFullName);

  // The URL in the message is built from the host name without its trailing dot and the port.
  const auto registered = capture.with_message("mDNS advertiser: registered http://vl-zaderivezu.local:8080");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].level, log::Level::Info);
  EXPECT_EQ(registered[0].target, "vl_zaderivezu::discovery::advertise");
  EXPECT_EQ(registered[0].field("hostname"), "vl-zaderivezu.local.");
  EXPECT_EQ(registered[0].field("ip"), "10.0.0.1");
  EXPECT_EQ(registered[0].field("port"), "8080");
  EXPECT_EQ(registered[0].field("interface"), "eth0");
}

TEST_F(AdvertiserTest, EverySwitchWithdrawsAndAnnouncesAnew) {
  // Selected before start, so the advertiser registers on eth0 at once and the loop begins from a
  // live session.
  h.switch_to("eth0");
  start();
  log::ScopedCapture capture("vl_zaderivezu=debug");
  // The second eth1 repeats the first: switching to the interface already in use still restarts.
  for (const auto& [name, ip] :
       {std::pair{"eth1", "10.0.1.1"}, std::pair{"eth1", "10.0.1.1"}, std::pair{"eth0", "10.0.0.1"}}) {
    SCOPED_TRACE(name);
    auto& previous = h.last_session();
    const std::string previous_interface = previous.enabled.at(0);
    capture.clear();
    switch_to(name);
    const auto teardown = capture.with_message("mDNS advertiser: restart signal, tearing down");
    ASSERT_EQ(teardown.size(), 1u);
    EXPECT_EQ(teardown[0].field("interface"), previous_interface);
    // The previous session unregisters the service by its full name and is shut down exactly once.
    EXPECT_EQ(previous.unregistered, std::vector<std::string>{kFullName});
    EXPECT_EQ(previous.shutdowns, 1);
    ASSERT_EQ(h.last_session().registered.size(), 1u);
    EXPECT_EQ(h.last_session().enabled, std::vector<std::string>{name});
    EXPECT_EQ(h.last_session().registered[0].address.to_string(), ip);
  }
  // The first session, then one for each of the three switches.
  EXPECT_EQ(h.mdns->session_count(), 4u);
}

TEST_F(AdvertiserTest, InterfaceWithoutAnAddressAnnouncesNothing) {
  h.interfaces.push_back(iface("wg0", std::nullopt));
  h.switch_to("eth0");
  start();
  log::ScopedCapture capture("vl_zaderivezu=debug");
  switch_to("wg0");
  // Switching to an interface without an address withdraws the eth0 service, then waits as if no
  // interface were selected.
  EXPECT_EQ(capture.with_message("mDNS advertiser: no active interface, waiting…").size(), 1u);
  EXPECT_EQ(h.mdns->session_count(), 1u);
  EXPECT_EQ(h.session(0).unregistered.size(), 1u);
}

TEST_F(AdvertiserTest, FailedRegistrationIsTornDownAtTheNextSwitch) {
  // prepare sets these failures on each session as it is created, so enable, register, unregister
  // and shutdown all fail.
  h.mdns->prepare = [](FakeSession& s) {
    s.fail_enable = "No such device";
    s.fail_register = "name collision";
    s.fail_unregister = "not accepted";
    s.fail_shutdown = "not accepted either";
  };
  h.switch_to("eth0");
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  // A failed enable is only logged; registration is still tried.
  EXPECT_EQ(capture.with_message("mDNS advertiser: enable_interface failed — hostname may not resolve").size(), 1u);
  const auto failed = capture.with_message("mDNS advertiser: register failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Error);
  EXPECT_EQ(failed[0].field("error"), "name collision");

  // Sessions created from now on succeed.
  h.mdns->prepare = nullptr;
  switch_to("eth1");
  // The failed registration is still withdrawn and the session shut down; both failures are logged
  // without keeping the new session from registering.
  EXPECT_EQ(h.session(0).unregistered, std::vector<std::string>{kFullName});
  EXPECT_EQ(h.session(0).shutdowns, 1);
  EXPECT_EQ(capture.with_message("mDNS advertiser: unregister failed").size(), 1u);
  EXPECT_EQ(capture.with_message("mDNS advertiser: shutdown failed").size(), 1u);
  EXPECT_EQ(h.last_session().registered.size(), 1u);
}

TEST_F(AdvertiserTest, StackThatCannotStartWaitsForTheNextSwitch) {
  h.mdns->fail_start = "no stack";
  h.switch_to("eth0");
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  // A failed start records no session, so the count below starts from the retry.
  const auto failed = capture.with_message("mDNS advertiser: failed to create daemon");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].field("error"), "no stack");
  h.mdns->fail_start.reset();
  // Switching to the same interface is enough to retry.
  switch_to("eth0");
  ASSERT_EQ(h.mdns->session_count(), 1u);
  EXPECT_EQ(h.session(0).registered.size(), 1u);
}

}  // namespace
}  // namespace vlz::test
