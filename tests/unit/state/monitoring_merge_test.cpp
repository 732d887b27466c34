/*
 * Checks how one monitoring datagram is folded into the registry's records. take_channel_values
 * copies a single channel's gain, meters, pot range, input config and overload flag into a strip,
 * rescaling as it goes, and leaves the strip's link offset alone. merge_monitoring applies it per
 * channel, fills in firmware, online state, last-seen time and the stored record, sizes the
 * channel list by product, and returns the link masters whose gain changed. discovered supplies a
 * record whose identity, sequence and offset fields must come through the merge untouched.
 */
#include "state/monitoring_merge.hpp"

#include <gtest/gtest.h>

namespace vlz::test {
namespace {

using state::merge_monitoring;

// Channel i of the datagram written into a fresh strip.
state::ChannelState channel_from_monitoring(const protocol::MonitoringRecord& record, std::size_t channel) {
  // A default strip shows exactly what take_channel_values writes for the given channel, with
  // nothing carried over from earlier state.
  state::ChannelState strip;
  state::take_channel_values(strip, record, channel);
  return strip;
}

// Inputs go into channel 3 of a default record, and the wants are what the strip should hold. Pot
// ends arrive in whole dB and are stored times 256, so {-12, 60} becomes -3072 and 15360; meters
// are divided by 256, so -4608 reads -18.0 dB.
struct ChannelCase {
  const char* name;
  std::int16_t pdb;
  std::int16_t mp;
  std::int16_t mh;
  protocol::PotRange pot;
  std::int16_t want_pdb;
  std::optional<float> want_peak;
  std::optional<float> want_hold;
  std::int16_t want_min;
  std::int16_t want_max;
};

// Gain loses bit 0: 257 becomes 256 and -1 becomes -2, while kGainOff and even values are already
// even and pass unchanged. A meter of -32768 reads as absent, yet -32767 is still a reading of
// -32767/256.
TEST(MonitoringMerge, ChannelValuesFromTheDatagram) {
  const ChannelCase cases[] = {
      {"meters absent or in dB, odd gain", 257, -32768, -4608, {-12, 60}, 256, std::nullopt, -18.0f, -3072, 15360},
      {"gain -1 loses bit 0", -1, 0, 256, {0, 0}, -2, 0.0f, 1.0f, 0, 0},
      {"gain off stays off",
       -32768,
       -32767,
       32767,
       {-128, 127},
       -32768,
       -32767 / 256.0f,
       32767 / 256.0f,
       -32768,
       32512},
      {"even gain unchanged, fractional meter", 1024, -1, -128, {-1, 1}, 1024, -1 / 256.0f, -0.5f, -256, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    protocol::MonitoringRecord record;
    record.pdb[3] = c.pdb;
    record.mp[3] = c.mp;
    record.mh[3] = c.mh;
    record.pot[3] = c.pot;
    // Reading index 3 proves the values come from the requested channel's slot in each array.
    const auto strip = channel_from_monitoring(record, 3);
    EXPECT_EQ(strip.pdb, c.want_pdb);
    EXPECT_EQ(strip.meter_peak, c.want_peak);
    EXPECT_EQ(strip.meter_hold, c.want_hold);
    EXPECT_EQ(strip.pot_min_pdb, c.want_min);
    EXPECT_EQ(strip.pot_max_pdb, c.want_max);
  }
}

// Channel 5 carries a full input config and the overload flag, while channel 4 keeps the record's
// defaults, which shows the flags are read per channel and not shared.
TEST(MonitoringMerge, InputConfigAndOverloadArePerChannelAndTheOffsetStays) {
  protocol::MonitoringRecord record;
  record.incfg[5] = {
      .power = true, .phantom = true, .pad = false, .phase = true, .lfcut = 6, .bypass = true, .link_id = 2};
  record.insta.overload[5] = true;
  record.insta.adc_select[5] = true;
  state::ChannelState strip;
  // An offset set beforehand must survive, because the datagram has no field for it.
  strip.link_offset_pdb = -768;
  state::take_channel_values(strip, record, 5);
  EXPECT_TRUE(strip.incfg.power);
  EXPECT_TRUE(strip.incfg.phantom);
  EXPECT_FALSE(strip.incfg.pad);
  EXPECT_TRUE(strip.incfg.phase);
  EXPECT_EQ(strip.incfg.lfcut, 6);
  EXPECT_TRUE(strip.incfg.bypass);
  EXPECT_EQ(strip.incfg.link_id, 2);
  EXPECT_EQ(strip.link_offset_pdb, -768);  // devices never report offsets: the registry's own stays
  EXPECT_TRUE(strip.overload);
  EXPECT_FALSE(channel_from_monitoring(record, 4).overload);
  EXPECT_FALSE(channel_from_monitoring(record, 4).incfg.power);
}

// Every identity and sequence field is filled and channel 0 gets a nonzero offset, so a merge that
// overwrote any of them would show up; with zero channels no offset is set.
state::DeviceRecord discovered(protocol::Product::Kind kind, std::size_t channels) {
  state::DeviceRecord d;
  d.address = "192.168.1.20";
  d.port = 5353;
  d.instance_name = "MK8-0A1B2C._veltran._udp.local.";
  d.device_name = "MK8-0A1B2C";
  d.model = "MK8";
  d.product_id = protocol::Product::named(kind);
  d.last_seq = 41;
  d.packets_lost = 3;
  d.channels.resize(channels);
  if (channels > 0) d.channels[0].link_offset_pdb = 512;
  return d;
}

// Firmware {1, 8, 0} is printed as "1.8.0", gain 513 on channel 7 loses bit 0 to become 512, and
// the whole datagram is kept as the device's monitoring record.
TEST(MonitoringMerge, RecordOfAnEightChannelDevice) {
  protocol::MonitoringRecord record;
  record.firmware = {1, 8, 0};
  record.pdb[7] = 513;
  const json::SysTime now(std::chrono::seconds(1'700'000'000));
  auto device = discovered(protocol::Product::Kind::VlMk8p, 8);
  const auto before = device;
  EXPECT_TRUE(merge_monitoring(device, record, now).empty());

  EXPECT_EQ(device.last_seen, now);
  EXPECT_TRUE(device.online);
  EXPECT_EQ(device.firmware_version, "1.8.0");
  EXPECT_EQ(device.monitoring, record);
  ASSERT_EQ(device.channels.size(), 8u);
  EXPECT_EQ(device.channels[7].pdb, 512);
  EXPECT_EQ(device.channels[0].link_offset_pdb, 512);  // the registry's own offset stays
  // Identity and sequence fields are not the datagram's to change.
  EXPECT_EQ(device.address, before.address);
  EXPECT_EQ(device.port, before.port);
  EXPECT_EQ(device.instance_name, before.instance_name);
  EXPECT_EQ(device.device_name, before.device_name);
  EXPECT_EQ(device.model, before.model);
  EXPECT_EQ(device.product_id, before.product_id);
  EXPECT_EQ(device.last_seq, before.last_seq);
  EXPECT_EQ(device.packets_lost, before.packets_lost);
}

// Firmware parts are printed in decimal, 255 included. A product with no channel list and an
// unknown product both end with an empty list, even when three channels were present before the
// merge.
TEST(MonitoringMerge, OtherProductsKeepNoChannelsButTakeTheRest) {
  protocol::MonitoringRecord record;
  record.firmware = {12, 0, 255};
  const json::SysTime now(std::chrono::seconds(42));
  for (auto [kind, given] : {std::pair{protocol::Product::Kind::VlTz4p, std::size_t{0}},
                             std::pair{protocol::Product::Kind::Unknown, std::size_t{3}}}) {
    auto device = discovered(kind, given);
    (void)merge_monitoring(device, record, now);
    EXPECT_TRUE(device.channels.empty());
    EXPECT_EQ(device.firmware_version, "12.0.255");
    EXPECT_EQ(device.monitoring, record);
    EXPECT_TRUE(device.online);
    EXPECT_EQ(device.last_seen, now);
  }
}

// A list shorter than the product's eight channels is replaced by a full one built from the
// datagram, so channel 6's power flag appears although the old list had only two entries.
TEST(MonitoringMerge, ShortChannelListOfAnEightChannelDeviceIsRebuiltWhole) {
  protocol::MonitoringRecord record;
  record.incfg[6].power = true;
  auto device = discovered(protocol::Product::Kind::VlMk8p, 2);
  (void)merge_monitoring(device, record, json::SysTime{});
  ASSERT_EQ(device.channels.size(), 8u);
  EXPECT_TRUE(device.channels[6].incfg.power);
}

// Every channel starts as its own master; only channels 0 and 6 then have a follower, so only they
// count as masters and come back in channel order with their new gains. Channel 3's 512 is a
// follower's own gain and is not reported.
TEST(MonitoringMerge, ReturnsTheMastersWhoseGainChanged) {
  protocol::MonitoringRecord record;
  for (std::uint8_t i = 0; i < 8; ++i) record.incfg[i].link_id = i;
  record.incfg[3].link_id = 0;  // channel 3 follows channel 0, channel 5 follows channel 6
  record.incfg[5].link_id = 6;
  record.pdb[0] = -1536;
  record.pdb[3] = 512;  // a follower's own gain: no master
  record.pdb[6] = 1024;
  auto device = discovered(protocol::Product::Kind::VlMk8p, 8);

  const auto masters = merge_monitoring(device, record, json::SysTime{});
  ASSERT_EQ(masters.size(), 2u);
  EXPECT_EQ(masters[0].channel, 0u);
  EXPECT_EQ(masters[0].pdb, -1536);
  EXPECT_EQ(masters[1].channel, 6u);
  EXPECT_EQ(masters[1].pdb, 1024);
  // The device now holds these gains, so merging the same datagram again finds no change.
  EXPECT_TRUE(merge_monitoring(device, record, json::SysTime{}).empty());  // the same gains again
}

}  // namespace
}  // namespace vlz::test
