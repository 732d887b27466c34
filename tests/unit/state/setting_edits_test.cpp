/*
 * Tests edits of device settings and channel names through StateHarness. For fs, LED, pot lock and
 * mref it checks argument validation, the held value stored in the monitoring record, the control
 * packet sent and the event published. It also checks the log lines written when a send is
 * skipped, has no source address, fails, or meets an unparsable address. Channel-name edits are
 * trimmed, bounded, published at once and written later through the harness's saves.
 */
#include <gtest/gtest.h>

#include "log/log.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

using protocol::ControlPacket;

class SettingEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.select("eth0", "10.0.0.1");
    h.add_device("10.0.0.5");                       // heard, mref yellow -4608, red -1536
    h.add_device("10.0.0.6", false, "MK8-00000F");  // never heard
    h.sender->clear();
  }
  // Dereferences without a check, so only the heard device may be read this way.
  protocol::MonitoringRecord monitoring() { return *h.state->get_device("10.0.0.5")->monitoring; }

  StateHarness h;
};

// An unregistered address reveals the order of checks: bad codes and indexes fail with their own
// message first, and only valid ones reach the lookup. No failing edit publishes an event.
TEST_F(SettingEditsTest, ArgumentChecksComeBeforeTheDeviceLookup) {
  struct Case {
    std::function<asio::awaitable<Result<void>>()> edit;
    std::string error;
  };
  auto& s = *h.state;
  const Case cases[] = {
      {[&] { return s.set_fs("10.9.9.9", 3); }, "Invalid sample-rate code 3 (expected 0=48 k, 1=96 k, 2=192 k)"},
      {[&] { return s.set_mref("10.9.9.9", 3, 0); }, "Invalid mref index 3 (expected 0..3)"},
      {[&] { return s.set_fs("10.9.9.9", 2); }, "Device '10.9.9.9' not found"},
      {[&] { return s.set_mref("10.9.9.9", 2, 0); }, "Device '10.9.9.9' not found"},
      {[&] { return s.set_led("10.9.9.9", 5); }, "Device '10.9.9.9' not found"},
      {[&] { return s.set_pot_lock("10.9.9.9", true); }, "Device '10.9.9.9' not found"},
  };
  EventLog events(*h.events);
  for (const auto& c : cases) {
    auto r = h.run(c.edit());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(events.take().empty());
}

// LED 150 is stored as 100 and mref 30000 as 23040, so the packets and events carry the held
// values, one of each, in the order of the edits.
TEST_F(SettingEditsTest, EachSettingIsStoredSentAndPublished) {
  EventLog events(*h.events);
  ASSERT_TRUE(h.run(h.state->set_fs("10.0.0.5", 2)).ok());
  ASSERT_TRUE(h.run(h.state->set_led("10.0.0.5", 150)).ok());
  ASSERT_TRUE(h.run(h.state->set_pot_lock("10.0.0.5", true)).ok());
  ASSERT_TRUE(h.run(h.state->set_mref("10.0.0.5", 2, 30000)).ok());

  const auto m = monitoring();
  EXPECT_EQ(m.fs, 2);
  EXPECT_EQ(m.led, 100);
  EXPECT_TRUE(m.pot_lock);
  EXPECT_EQ(m.mref[2], 23040);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].bytes, (ControlPacket{0x02, 0x04, 0x02, 0x00, 0x00}));
  EXPECT_EQ(sent[1].bytes, (ControlPacket{0x02, 0x05, 0x64, 0x00, 0x00}));
  EXPECT_EQ(sent[2].bytes, (ControlPacket{0x02, 0x06, 0x01, 0x00, 0x00}));
  EXPECT_EQ(sent[3].bytes, (ControlPacket{0x02, 0x07, 0x02, 0x5a, 0x00}));
  EXPECT_EQ(events.take_json(), (std::vector<std::string>{
                                    R"({"type":"FsUpdate","payload":{"address":"10.0.0.5","fs":2}})",
                                    R"({"type":"LedUpdate","payload":{"address":"10.0.0.5","led":100}})",
                                    R"({"type":"PotLockUpdate","payload":{"address":"10.0.0.5","locked":true}})",
                                    R"({"type":"MrefUpdate","payload":{"address":"10.0.0.5","index":2,"value":23040}})",
                                }));
}

// Traced from the reported -4608 and -1536: index 0 at -1000 would sit above index 1, so it
// becomes -1537; index 1 at -6144 would then sit below that, so it becomes -1536; index 2 at 1000
// is lifted to 1536.
TEST_F(SettingEditsTest, MeterLevelsKeepYellowBelowRed) {
  ASSERT_TRUE(h.run(h.state->set_mref("10.0.0.5", 0, -1000)).ok());  // not below red -1536
  EXPECT_EQ(monitoring().mref[0], -1537);
  ASSERT_TRUE(h.run(h.state->set_mref("10.0.0.5", 1, -6144)).ok());  // not above yellow -1537
  EXPECT_EQ(monitoring().mref[1], -1536);
  ASSERT_TRUE(h.run(h.state->set_mref("10.0.0.5", 2, 1000)).ok());
  EXPECT_EQ(monitoring().mref[2], 1536);
}

// With no reported levels, 5000 is held to 0, and that is the value logged. No packet leaves and
// the monitoring record stays absent, yet each of the two edits still publishes an event.
TEST_F(SettingEditsTest, DeviceNotHeardYetPublishesTheHeldValueOnly) {
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu::state=debug");
  ASSERT_TRUE(h.run(h.state->set_mref("10.0.0.6", 0, 5000)).ok());
  ASSERT_TRUE(h.run(h.state->set_fs("10.0.0.6", 1)).ok());
  EXPECT_TRUE(h.packets().empty());
  EXPECT_FALSE(h.state->get_device("10.0.0.6")->monitoring);
  EXPECT_EQ(capture.with_message("mref updated (UI edit)").at(0).field("value"), "0");
  EXPECT_EQ(capture.with_message("Skipping CONTROL mref send — no MONITORING observed yet").size(), 1u);
  EXPECT_EQ(capture.with_message("Skipping CONTROL fs send — no MONITORING observed yet").size(), 1u);
  EXPECT_EQ(events.take().size(), 2u);
}

// An interface with no address leaves nothing to send from; the edit succeeds anyway, and only a
// warning is logged.
TEST_F(SettingEditsTest, WithoutInterfaceAddressTheEditStillSucceeds) {
  StateHarness bare;
  bare.interfaces = {iface("eth0", std::nullopt)};
  ASSERT_TRUE(bare.state->switch_interface("eth0").ok());
  bare.add_device("10.0.0.5");
  log::ScopedCapture capture("vl_zaderivezu::state=warn");
  ASSERT_TRUE(bare.run(bare.state->set_fs("10.0.0.5", 1)).ok());
  EXPECT_TRUE(bare.packets().empty());
  EXPECT_EQ(capture.with_message("TX: CONTROL fs dropped — no active interface IP cached").size(), 1u);
}

// A send error does not fail the edit; the warning names the target with port 1312.
TEST_F(SettingEditsTest, FailedSendIsLoggedAndTheEditSucceeds) {
  h.sender->fail_with_ = std::make_error_code(std::errc::network_unreachable);
  log::ScopedCapture capture("vl_zaderivezu::state=warn");
  ASSERT_TRUE(h.run(h.state->set_pot_lock("10.0.0.5", false)).ok());
  const auto logged = capture.with_message("TX: CONTROL pot_lock send failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("target"), "10.0.0.5:1312");
}

TEST_F(SettingEditsTest, UnparsableAddressIsLogged) {
  auto d = *h.state->get_device("10.0.0.5");
  d.address = "not-an-address";
  d.device_name = "MK8-0000AA";
  h.run(h.state->upsert_device(d, state::UpsertOrigin::discovery(h.state->interface_generation())));
  log::ScopedCapture capture("vl_zaderivezu::state=warn");
  ASSERT_TRUE(h.run(h.state->set_fs("not-an-address", 1)).ok());
  const auto logged = capture.with_message("TX: CONTROL invalid address");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("error"), "invalid socket address syntax");
}

// Channel names need no device or interface, so this fixture selects nothing.
class ChannelNameTest : public ::testing::Test {
 protected:
  StateHarness h;
};

// The edit is published at once; its write comes after it, on the writer's executor.
TEST_F(ChannelNameTest, TrimsStoresPublishesAndLeavesTheWriteToTheSaves) {
  EventLog events(*h.events);
  // Leading and trailing whitespace is trimmed, Unicode spaces included: the ideographic space,
  // the tab and the no-break space all go. The write is left to the writer's executor, so saves
  // stays empty until drain runs it.
  EXPECT_TRUE(h.state->set_channel_name("MK8-0A1B2C", 3, "\u3000  Kick\t\u00a0"));
  EXPECT_EQ(h.state->channel_names().at("MK8-0A1B2C").at(3), "Kick");
  EXPECT_TRUE(h.saves.empty()) << "the edit wrote the file itself";
  const auto msgs = events.take_json();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], R"({"type":"ChannelNameUpdate","payload":{"device_name":"MK8-0A1B2C","channel":3,"name":"Kick"}})");
  h.drain();
  ASSERT_EQ(h.saves.size(), 1u);
  EXPECT_EQ(h.saves[0].channel_names.at("MK8-0A1B2C").at(3), "Kick");
}

// A blank name clears the entry, and clearing the device's last name drops the device key, so the
// saved map is empty too.
TEST_F(ChannelNameTest, ClearingTheLastNameRemovesTheDevice) {
  EXPECT_TRUE(h.state->set_channel_name("MK8-0A1B2C", 3, "Kick"));
  EventLog events(*h.events);
  EXPECT_TRUE(h.state->set_channel_name("MK8-0A1B2C", 3, "   "));
  h.settle_saves();
  EXPECT_TRUE(h.state->channel_names().empty());
  EXPECT_TRUE(h.saves.back().channel_names.empty());
  const auto saves = h.saves.size();
  EXPECT_TRUE(h.state->set_channel_name("MK8-0A1B2C", 5, std::nullopt));  // never set: still saved and published
  h.settle_saves();
  EXPECT_EQ(h.saves.size(), saves + 1);
  // The first event carries a null name for the cleared channel.
  const auto msgs = events.take_json();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], R"({"type":"ChannelNameUpdate","payload":{"device_name":"MK8-0A1B2C","channel":3,"name":null}})");
}

// Device names are limited to 128 bytes, channels to 0..63, and names to 64 characters after
// trimming. So 64 two-byte characters pass although they take 128 bytes, as do 64 characters
// padded with spaces. Out-of-bounds edits still return true, but they save nothing and log one
// warning.
TEST_F(ChannelNameTest, BoundsAreBytesForDevicesAndCharactersForNames) {
  struct Case {
    std::string device;
    std::uint64_t channel;
    std::optional<std::string> name;
    bool accepted;
  };
  std::string two_byte_64;
  for (int i = 0; i < 64; ++i) two_byte_64 += "\u00e9";
  const Case cases[] = {
      {std::string(128, 'd'), 63, std::string(64, 'n'), true},
      {std::string(129, 'd'), 0, "x", false},
      {"dev", 64, "x", false},
      {"dev", 0, std::string(65, 'n'), false},
      {"dev", 1, two_byte_64, true},
      {"dev", 2, "  " + std::string(64, 'n') + "  ", true},
  };
  for (const auto& c : cases) {
    StateHarness fresh;
    log::ScopedCapture capture("vl_zaderivezu::state=warn");
    EXPECT_TRUE(fresh.state->set_channel_name(c.device, c.channel, c.name));  // out of bounds is no error
    fresh.settle_saves();
    EXPECT_EQ(fresh.saves.size(), c.accepted ? 1u : 0u) << c.device.size() << " " << c.channel;
    EXPECT_EQ(capture.with_message("Rejected channel-name edit: out of bounds").size(), c.accepted ? 0u : 1u);
  }
}

// With an interface selected first, the save records its name next to the channel names.
TEST_F(ChannelNameTest, SaveCarriesTheActiveInterface) {
  h.select("eth0", "10.0.0.1");
  EXPECT_TRUE(h.state->set_channel_name("MK8-0A1B2C", 0, "Vox"));
  h.settle_saves();
  EXPECT_EQ(h.saves.back().channel_names.at("MK8-0A1B2C").at(0), "Vox");
  EXPECT_EQ(h.saves.back().active_interface, "eth0");
}

}  // namespace
}  // namespace vlz::test
