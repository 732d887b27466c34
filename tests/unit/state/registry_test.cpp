/*
 * Tests the device registry through StateHarness, with EventLog and ScopedCapture watching
 * published events and log lines. Discovery upserts insert or refresh devices and announce them
 * with DeviceOnline, while fields that only monitoring supplies are kept. Monitoring replaces
 * channel values but keeps stored link offsets, and a master whose gain changes moves its
 * followers. Upserts from an older interface generation and link-local duplicates of routable
 * devices are dropped, a device seen under a new address replaces its old entry, and removals and
 * broadcasting changes are logged and announced.
 */
#include <gtest/gtest.h>

#include "log/log.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

using state::UpsertOrigin;

class RegistryTest : public ::testing::Test {
 protected:
  // Tags the upsert with the current interface generation, so it is not dropped as a stale
  // discovery.
  void discover(const state::DeviceRecord& d) {
    h.run(h.state->upsert_device(d, UpsertOrigin::discovery(h.state->interface_generation())));
  }
  StateHarness h;
};

TEST_F(RegistryTest, DiscoveryInsertsAndAnnouncesTheDevice) {
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=info");
  discover(discovered_device("10.0.0.5", "MK8-0A1B2C"));

  ASSERT_TRUE(h.state->get_device("10.0.0.5"));
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(as<state::DeviceOnline>(msgs[0]).device.address, "10.0.0.5");
  const auto logged = capture.with_message("Device discovered (new)");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("product"), "VlMk8p");
  EXPECT_EQ(logged[0].field("total_devices"), "1");
}

// Channel 3 is first linked to master 0 at gain 512, giving it a stored offset of 512 against the
// master's gain of 0; the refresh must wipe neither that nor the monitoring data, which discovery
// never carries.
TEST_F(RegistryTest, RefreshKeepsWhatOnlyMonitoringSuppliesAndTakesTheRest) {
  auto live = h.add_device("10.0.0.5");
  ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", 3, [&] {
    auto c = live.channels[3];
    c.incfg.link_id = 0;
    c.pdb = 512;
    return c;
  }())).ok());
  const auto before = *h.state->get_device("10.0.0.5");

  auto refresh = discovered_device("10.0.0.5", "MK8-0A1B2C");
  refresh.instance_name = "MK8-0A1B2C._veltran._udp.local.";
  refresh.model.reset();  // absent: the stored model stays
  refresh.port = 9999;    // never changed by an update
  refresh.last_seen = before.last_seen + std::chrono::seconds(5);
  EventLog events(*h.events);
  discover(refresh);

  const auto after = *h.state->get_device("10.0.0.5");
  EXPECT_EQ(after.monitoring, before.monitoring);
  EXPECT_EQ(after.channels, before.channels);
  EXPECT_EQ(after.last_seq, before.last_seq);
  EXPECT_EQ(after.model, "MK8");
  EXPECT_EQ(after.port, 1312);
  EXPECT_FALSE(after.online);
  EXPECT_EQ(after.last_seen, refresh.last_seen);

  // Clients get the registry's view, not the bare discovery record.
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 1u);
  const auto& shown = as<state::DeviceOnline>(msgs[0]).device;
  EXPECT_TRUE(shown.monitoring.has_value());
  EXPECT_EQ(shown.channels[3].link_offset_pdb, 512);
}

// Gain 256 against master 0 gives channel 3 an offset of 256; the report that follows carries a
// gain of 512 but no offset.
TEST_F(RegistryTest, MonitoringReplacesChannelsButKeepsStoredOffsets) {
  h.add_device("10.0.0.5");
  auto c = h.state->get_device("10.0.0.5")->channels[3];
  c.incfg.link_id = 0;
  c.pdb = 256;
  ASSERT_TRUE(h.run(h.state->set_channel("10.0.0.5", 3, c)).ok());  // offset 256 against master gain 0

  auto report = h.report_of("10.0.0.5");  // the device never knows offsets
  report.incfg[3].link_id = 0;
  report.pdb[3] = 512;
  EventLog events(*h.events);
  h.hear("10.0.0.5", report);

  // The reported gain replaces the stored one while the offset stays 256, both in the registry and
  // in the announced record.
  const auto after = *h.state->get_device("10.0.0.5");
  EXPECT_EQ(after.channels[3].pdb, 512);
  EXPECT_EQ(after.channels[3].link_offset_pdb, 256);
  EXPECT_EQ(as<state::DeviceOnline>(events.take().at(0)).device.channels[3].link_offset_pdb, 256);
}

// Once the address is gone, hear returns false: monitoring alone never re-adds a device, and
// nothing is published for it.
TEST_F(RegistryTest, MonitoringNeverBringsBackADeviceThatLeft) {
  h.add_device("10.0.0.5");
  const auto report = h.report_of("10.0.0.5");
  h.state->remove_device("10.0.0.5");
  EventLog events(*h.events);
  EXPECT_FALSE(h.hear("10.0.0.5", report));
  EXPECT_FALSE(h.state->get_device("10.0.0.5"));
  EXPECT_TRUE(events.take().empty());
}

// Selecting again after reading the generation makes that generation stale, so the upsert carrying
// it is ignored.
TEST_F(RegistryTest, DiscoveryFromBeforeAnInterfaceSwitchIsDropped) {
  h.select();
  const auto generation = h.state->interface_generation();
  h.select();
  h.run(h.state->upsert_device(discovered_device("10.0.0.5", "MK8-0A1B2C"), UpsertOrigin::discovery(generation)));
  EXPECT_FALSE(h.state->get_device("10.0.0.5"));
}

// Both records share a device name; with the routable one already stored, the link-local one is
// not added, nothing is announced, and one debug line names both addresses.
TEST_F(RegistryTest, LinkLocalDuplicateOfARoutableDeviceIsIgnored) {
  discover(discovered_device("192.168.1.20", "MK8-0A1B2C"));
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  discover(discovered_device("169.254.7.9", "MK8-0A1B2C"));

  EXPECT_TRUE(h.state->get_device("192.168.1.20"));
  EXPECT_FALSE(h.state->get_device("169.254.7.9"));
  EXPECT_TRUE(events.take().empty());
  const auto logged = capture.with_message("Ignoring link-local duplicate, keeping routable address");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("kept_address"), "192.168.1.20");
  EXPECT_EQ(logged[0].field("ignored_address"), "169.254.7.9");
}

// Covers link-local to routable, routable to routable and link-local to link-local, each on a
// fresh harness that accepts generation 0. The old entry goes out with DeviceOffline before the
// new one is announced, and a total_devices of 1 shows the count was taken after the old entry
// left.
TEST_F(RegistryTest, DeviceMovedToAnotherAddressReplacesItsEntryOfflineFirst) {
  struct Case {
    const char* old_address;
    const char* new_address;
  };
  for (const auto& c : {Case{"169.254.7.9", "192.168.1.20"}, Case{"192.168.1.20", "192.168.1.21"},
                        Case{"169.254.7.9", "169.254.7.10"}}) {
    StateHarness fresh;
    fresh.run(fresh.state->upsert_device(discovered_device(c.old_address, "MK8-0A1B2C"), UpsertOrigin::discovery(0)));
    EventLog events(*fresh.events);
    log::ScopedCapture capture("vl_zaderivezu::state=info");
    fresh.run(fresh.state->upsert_device(discovered_device(c.new_address, "MK8-0A1B2C"), UpsertOrigin::discovery(0)));

    EXPECT_FALSE(fresh.state->get_device(c.old_address)) << c.old_address;
    EXPECT_TRUE(fresh.state->get_device(c.new_address)) << c.new_address;
    const auto msgs = events.take();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(as<state::DeviceOffline>(msgs[0]).address, c.old_address);
    EXPECT_EQ(as<state::DeviceOnline>(msgs[1]).device.address, c.new_address);
    EXPECT_EQ(capture.with_message("Device discovered (new)").at(0).field("total_devices"), "1");
  }
}

// Matching goes by device name, so a record without one is stored as a separate device next to the
// named one.
TEST_F(RegistryTest, RecordWithoutDeviceNameNeverReplacesAnother) {
  discover(discovered_device("192.168.1.20", "MK8-0A1B2C"));
  auto nameless = discovered_device("169.254.7.9", "MK8-0A1B2C");
  nameless.device_name.reset();
  discover(nameless);
  EXPECT_EQ(h.state->list_devices().size(), 2u);
}

// Channel 3 follows channel 0, and the report moves the master to -1536 while giving channel 3 a
// gain of 0; with an offset of 0 the follower is set to -1536 and exactly one control packet goes
// out.
TEST_F(RegistryTest, MasterWhoseGainChangedInMonitoringIsPropagatedOnce) {
  h.select();
  h.add_device("10.0.0.5");
  auto report = h.report_of("10.0.0.5");
  report.incfg[3].link_id = 0;  // channel 3 follows channel 0
  report.pdb[0] = -1536;
  h.sender->clear();
  EventLog events(*h.events);
  h.hear("10.0.0.5", report);

  EXPECT_EQ(h.state->get_device("10.0.0.5")->channels[3].pdb, -1536);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, (protocol::ControlPacket{0x02, 0x02, 0x03, 0xfa, 0x00}));
  // The datagram as the device sent it, then the follower it moved.
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 2u);
  // The first event shows channel 3 as reported, at gain 0; the follower's new gain arrives
  // afterwards in a separate ChannelUpdate.
  EXPECT_EQ(as<state::DeviceOnline>(msgs[0]).device.channels[3].pdb, 0);
  EXPECT_EQ(as<state::ChannelUpdate>(msgs[1]).channel, 3u);
  EXPECT_EQ(as<state::ChannelUpdate>(msgs[1]).state.pdb, -1536);

  // The same gain again: nothing changed, nothing is propagated.
  h.sender->clear();
  h.hear("10.0.0.5", report);
  h.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(h.packets().empty());
}

TEST_F(RegistryTest, RemovalIsLoggedAndAnnouncedEvenWhenAlreadyGone) {
  auto d = h.add_device("10.0.0.5");
  h.add_device("10.0.0.6", false, "MK8-00000F");
  auto refresh = d;
  refresh.last_seen = json::SysTime(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1)) +
                      std::chrono::hours(10) + std::chrono::milliseconds(250);
  h.run(h.state->upsert_device(refresh, UpsertOrigin::discovery(h.state->interface_generation())));
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  h.state->remove_device("10.0.0.5");
  // Removing an address that is already gone logs a separate line but still publishes
  // DeviceOffline, so both events are identical.
  h.state->remove_device("10.0.0.5");

  EXPECT_FALSE(h.state->get_device("10.0.0.5"));
  const auto removed = capture.with_message("Device removed (offline)");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].field("product"), "VlMk8p");
  EXPECT_EQ(removed[0].field("device_name"), "Some(\"MK8-0A1B2C\")");
  EXPECT_EQ(removed[0].field("last_seen"), "2025-03-01 10:00:00.250 UTC");
  EXPECT_EQ(removed[0].field("remaining_devices"), "1");
  EXPECT_EQ(capture.with_message("Tried to remove unknown device (already gone)").size(), 1u);
  EXPECT_EQ(events.take_json(), (std::vector<std::string>{R"({"type":"DeviceOffline","payload":{"address":"10.0.0.5"}})",
                                                          R"({"type":"DeviceOffline","payload":{"address":"10.0.0.5"}})"}));
}

// Only the first call changes the online flag and is announced; repeating the same value and
// naming an unknown address publish nothing.
TEST_F(RegistryTest, SetBroadcastingAnnouncesOnlyAChange) {
  h.add_device("10.0.0.5");
  EventLog events(*h.events);
  h.state->set_broadcasting("10.0.0.5", false);
  h.state->set_broadcasting("10.0.0.5", false);
  h.state->set_broadcasting("10.9.9.9", false);
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_FALSE(as<state::DeviceOnline>(msgs[0]).device.online);
}

}  // namespace
}  // namespace vlz::test
