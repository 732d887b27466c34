/*
 * Turns one decoded MONITORING record into the fields of a device record. apply_monitoring is the
 * entry point: it stamps the time and online flag, rebuilds the channel list at the product's
 * size, fills each slot through channel_from_monitoring, and stores the raw record last. The
 * helpers in the anonymous namespace convert units: meter_db makes a meter word into dB or
 * nothing, and whole_db_to_pdb makes whole dB into 1/256 dB.
 */
#include "poller/monitoring_update.hpp"

#include <cstdint>
#include <optional>

#include "protocol/product.hpp"

namespace vlz::poller {
namespace {

// The raw word counts 1/256 dB, so -1536 gives -6.0 dB; the off marker gives no value rather than
// a very low reading.
std::optional<float> meter_db(std::int16_t raw) {
  if (raw == state::kGainOff) return std::nullopt;
  return static_cast<float>(raw) / 256.0f;
}

// The range ends are whole dB; -128 and 127 give -32768 and 32512, both within 16 bits.
std::int16_t whole_db_to_pdb(std::int8_t db) { return static_cast<std::int16_t>(db * 256); }

}  // namespace

std::string firmware_text(const protocol::Firmware& firmware) {
  return std::to_string(firmware.major) + "." + std::to_string(firmware.minor) + "." + std::to_string(firmware.patch);
}

state::ChannelState channel_from_monitoring(const protocol::MonitoringRecord& record, std::size_t channel) {
  const auto& config = record.incfg[channel];
  state::ChannelState strip;
  strip.power = config.power;
  strip.phantom = config.phantom;
  strip.pad = config.pad;
  strip.phase = config.phase;
  strip.lfcut = config.lfcut;
  strip.bypass = config.bypass;
  strip.link_id = config.link_id;
  strip.link_offset_pdb = 0;
  // Bit 0 of the gain word is not part of the gain.
  strip.pdb = static_cast<std::int16_t>(static_cast<std::uint16_t>(record.pdb[channel]) & 0xfffeu);
  strip.pot_min_pdb = whole_db_to_pdb(record.pot[channel].min_db);
  strip.pot_max_pdb = whole_db_to_pdb(record.pot[channel].max_db);
  strip.meter_peak = meter_db(record.mp[channel]);
  strip.meter_hold = meter_db(record.mh[channel]);
  strip.overload = record.insta.overload[channel];
  return strip;
}

void apply_monitoring(state::DeviceRecord& device, const protocol::MonitoringRecord& record, json::SysTime now) {
  device.last_seen = now;
  device.online = true;
  device.firmware_version = firmware_text(record.firmware);

  const auto count = protocol::channel_count(device.product_id);
  device.channels.assign(count, state::ChannelState{});
  // Both bounds are needed: the vector has the product's size, but the record carries only
  // kChannelCount entries, so any strips past that stay default-constructed.
  for (std::size_t i = 0; i < count && i < protocol::kChannelCount; ++i) {
    device.channels[i] = channel_from_monitoring(record, i);
  }
  device.monitoring = record;
}

}  // namespace vlz::poller
