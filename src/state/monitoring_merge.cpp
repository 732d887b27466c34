/*
 * Folds one MONITORING datagram into a device record. It marks the device online and seen now, and
 * takes the firmware text. It resizes the channel list to the product's channel count and copies
 * each channel's values from the record. It returns the link masters whose gain this datagram
 * changed, so that the caller can move their followers.
 */
#include "state/monitoring_merge.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "protocol/product.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

// The kGainOff marker gives no level; any other value is in 1/256 dB, so 768 gives 3.0 dB and -512
// gives -2.0 dB.
std::optional<float> meter_db(std::int16_t raw) {
  if (raw == kGainOff) return std::nullopt;
  return static_cast<float>(raw) / 256.0f;
}

// The range ends are whole dB; -128 and 127 give -32768 and 32512, both within 16 bits.
std::int16_t whole_db_to_pdb(std::int8_t db) { return static_cast<std::int16_t>(db * 256); }

}  // namespace

// Joins the three parts with dots, so major 1, minor 4 and patch 2 give "1.4.2".
std::string firmware_text(const protocol::Firmware& firmware) {
  return std::to_string(firmware.major) + "." + std::to_string(firmware.minor) + "." + std::to_string(firmware.patch);
}

void take_channel_values(ChannelState& strip, const protocol::MonitoringRecord& record, std::size_t channel) {
  strip.incfg = record.incfg[channel];
  // Bit 0 of the gain word is not part of the gain.
  strip.pdb = static_cast<std::int16_t>(static_cast<std::uint16_t>(record.pdb[channel]) & 0xfffeu);
  strip.pot_min_pdb = whole_db_to_pdb(record.pot[channel].min_db);
  strip.pot_max_pdb = whole_db_to_pdb(record.pot[channel].max_db);
  strip.meter_peak = meter_db(record.mp[channel]);
  strip.meter_hold = meter_db(record.mh[channel]);
  strip.overload = record.insta.overload[channel];
}

std::vector<MasterGain> merge_monitoring(DeviceRecord& device, const protocol::MonitoringRecord& record,
                                         json::SysTime now) {
  device.last_seen = now;
  device.online = true;
  device.firmware_version = firmware_text(record.firmware);

  const std::size_t count = protocol::channel_count(device.product_id);
  auto& channels = device.channels;
  // Gains before the datagram, of the channels that it keeps.
  const std::size_t kept = std::min({channels.size(), count, protocol::kChannelCount});
  std::array<std::int16_t, protocol::kChannelCount> former{};
  for (std::size_t k = 0; k < kept; ++k) former[k] = channels[k].pdb;

  // Growing the list value-initializes the new channels before the loop fills them from the
  // record; shrinking it drops the channels past the product's count.
  channels.resize(count);
  for (std::size_t i = 0; i < count && i < protocol::kChannelCount; ++i) take_channel_values(channels[i], record, i);
  device.monitoring = record;

  std::vector<MasterGain> masters;
  // Only channels that existed before this datagram are compared, so a channel added by the resize
  // is never reported as a master, even when it has followers.
  for (std::size_t k = 0; k < kept; ++k) {
    // A master is reported with its gain as now stored, with bit 0 already cleared.
    if (channels[k].pdb != former[k] && is_link_master(channels, k)) masters.push_back({k, channels[k].pdb});
  }
  return masters;
}

}  // namespace vlz::state
