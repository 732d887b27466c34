/*
 * Checks State::switch_interface and take_snapshot through StateHarness. An unknown name fails
 * with nothing changed; a known one, even the one already active, takes every device offline,
 * announces InterfaceChanged, sends a RestartSignal and saves once after those events. An
 * interface whose address is missing or cannot be parsed becomes active without a source address.
 * Switches from several threads leave the name, the address and the last save in agreement.
 * settle_saves runs before every check on h.saves.
 */
#include <gtest/gtest.h>

#include <thread>

#include "log/log.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

TEST(InterfaceSwitch, UnknownNameChangesNothing) {
  StateHarness h;
  h.interfaces = {iface("eth0", "10.0.0.1"), iface("wlan0", "192.168.1.4")};
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=error");

  // Names are compared with their letter case, so "ETH0" finds neither listed interface.
  auto result = h.state->switch_interface("ETH0");  // letter case matters
  h.settle_saves();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Interface 'ETH0' not found");
  EXPECT_FALSE(h.state->get_active_interface());
  EXPECT_TRUE(h.saves.empty());
  EXPECT_TRUE(events.take().empty());
  // The error log lists every known name, in the host's order.
  EXPECT_EQ(capture.with_message("Interface not found").at(0).field("available"), R"(["eth0", "wlan0"])");
}

TEST(InterfaceSwitch, EmptiesTheRegistryThenSignalsAnnouncesAndSaves) {
  StateHarness h;
  h.select("eth0", "10.0.0.1");
  h.add_device("10.0.0.5", false, "MK8-000001");
  h.add_device("10.0.0.6", false, "MK8-000002");
  h.state->replace_channel_names({{"MK8-000001", {{0, "Kick"}}}});
  auto restarts = h.state->restarts().subscribe();
  EventLog events(*h.events);
  // Drops the saves made while the devices and channel names were set up, so only the switch's
  // save is counted.
  h.saves.clear();
  std::vector<std::size_t> events_at_save;
  // Each save records how many events had been sent before it.
  h.on_save = [&] { events_at_save.push_back(events.take().size()); };

  ASSERT_TRUE(h.state->switch_interface("eth0").ok());  // the active one again: everything runs
  h.settle_saves();

  EXPECT_TRUE(h.state->list_devices().empty());
  EXPECT_TRUE(std::holds_alternative<state::RestartSignal>(restarts.try_recv()));
  ASSERT_EQ(h.saves.size(), 1u);
  EXPECT_EQ(h.saves[0].active_interface, "eth0");
  EXPECT_EQ(h.saves[0].channel_names.at("MK8-000001").at(0), "Kick");
  // Two DeviceOffline and InterfaceChanged were out before the save.
  EXPECT_EQ(events_at_save, std::vector<std::size_t>{3});
}

TEST(InterfaceSwitch, EventOrderIsOfflinesThenInterfaceChanged) {
  StateHarness h;
  h.select("eth0", "10.0.0.1");
  h.add_device("10.0.0.5", false);
  EventLog events(*h.events);
  ASSERT_TRUE(h.state->switch_interface("eth0").ok());
  const auto msgs = events.take_json();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], R"({"type":"DeviceOffline","payload":{"address":"10.0.0.5"}})");
  EXPECT_EQ(msgs[1],
            R"({"type":"InterfaceChanged","payload":{"name":"eth0","ip":"10.0.0.1","mac":"00:11:22:33:44:55",)"
            R"("is_up":true,"is_loopback":false}})");
}

TEST(InterfaceSwitch, InterfaceWithoutAddressIsSelectedWithoutSourceAddress) {
  StateHarness h;
  // "not-an-ip" cannot be parsed, so eth1 is selected without an address just as eth0 is.
  h.interfaces = {iface("eth0", std::nullopt), iface("eth1", "not-an-ip")};
  ASSERT_TRUE(h.state->switch_interface("eth0").ok());
  EXPECT_EQ(h.state->get_active_interface(), "eth0");
  EXPECT_FALSE(h.state->get_active_interface_ip());
  ASSERT_TRUE(h.state->switch_interface("eth1").ok());
  EXPECT_FALSE(h.state->get_active_interface_ip());
}

TEST(InterfaceSwitch, ConcurrentSwitchesNeverMixOneNameWithAnothersAddress) {
  StateHarness h;
  h.interfaces = {iface("eth0", "10.0.0.1"), iface("eth1", "10.0.1.1")};
  std::vector<std::thread> switchers;
  // Odd threads ask for eth0 and even ones for eth1, 200 times each, so 800 switches race each
  // other.
  for (int t = 0; t < 4; ++t) {
    switchers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) ASSERT_TRUE(h.state->switch_interface(t % 2 ? "eth0" : "eth1").ok());
    });
  }
  for (auto& s : switchers) s.join();
  h.settle_saves();
  // Whatever won last, name and address agree, and so does the last save.
  const auto name = h.state->get_active_interface();
  const auto ip = h.state->get_active_interface_ip();
  // Both must be set, since every switch went to a listed interface that has an address.
  ASSERT_TRUE(name && ip);
  EXPECT_EQ(ip->to_string(), *name == "eth0" ? "10.0.0.1" : "10.0.1.1");
  EXPECT_EQ(h.saves.back().active_interface, name);
}

TEST(Snapshot, CarriesDevicesInterfacesAndTheActiveName) {
  StateHarness h;
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  auto empty = h.state->take_snapshot();
  EXPECT_FALSE(empty.active_interface);
  // With no active interface the log field reads "None".
  EXPECT_EQ(capture.with_message("State snapshot requested").at(0).field("active"), "None");

  h.select("eth0", "10.0.0.1");
  h.add_device("10.0.0.5", false);
  auto full = h.state->take_snapshot();
  EXPECT_EQ(full.devices.size(), 1u);
  EXPECT_EQ(full.interfaces.size(), 1u);
  EXPECT_EQ(full.active_interface, "eth0");
}

}  // namespace
}  // namespace vlz::test
