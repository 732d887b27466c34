// A client's edits of one channel strip: the whole strip, or its gain range.
#include <fmt/format.h>

#include "protocol/control.hpp"
#include "state/control_send.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

std::string device_not_found(const std::string& address) { return "Device '" + address + "' not found"; }

std::string channel_out_of_range(std::uint64_t channel, std::size_t count) {
  return fmt::format("Channel {} out of range (device has {})", channel, count);
}

}  // namespace

asio::awaitable<Result<void>> AppState::set_channel(std::string address, std::uint64_t channel,
                                                    ChannelState wanted) {
  ChannelState updated;
  bool gain_changed = false;
  bool has_monitoring = false;
  {
    std::unique_lock lock(devices_mutex_);
    auto it = devices_.find(address);
    if (it == devices_.end()) co_return fail(device_not_found(address));
    auto& channels = it->second.channels;
    if (channel >= channels.size()) co_return fail(channel_out_of_range(channel, channels.size()));
    const std::int16_t offset = edited_link_offset(channel, channels[channel], wanted, channels);
    ChannelState& stored = channels[channel];
    gain_changed = stored.pdb != wanted.pdb;
    // The device owns bypass, overload, the range and the meters; the client only these.
    stored.link_offset_pdb = offset;
    stored.pdb = wanted.pdb;
    stored.power = wanted.power;
    stored.phantom = wanted.phantom;
    stored.pad = wanted.pad;
    stored.phase = wanted.phase;
    stored.lfcut = wanted.lfcut;
    stored.link_id = wanted.link_id;
    updated = stored;
    has_monitoring = it->second.monitoring.has_value();
  }
  const auto channel8 = static_cast<std::uint8_t>(channel);
  VLZ_DEBUG(kStateTarget, "Channel state updated (UI edit)", {"address", address}, {"channel", channel},
            {"pdb", updated.pdb}, {"phantom", updated.phantom}, {"pad", updated.pad}, {"phase", updated.phase},
            {"lfcut", updated.lfcut}, {"power", updated.power});
  if (!has_monitoring) {
    VLZ_WARN(kStateTarget,
             "Skipping CONTROL send — no MONITORING observed yet for this device. Device-owned bits "
             "(power/bypass/link_id) would be wrong.",
             {"address", address}, {"channel", channel});
  } else {
    const std::uint16_t word = protocol::incfg_word(input_config(updated));
    co_await send_control(kIncfgKind, address, protocol::encode_control_incfg(channel8, word),
                          [&](const std::string& target) {
                            VLZ_DEBUG(kStateTarget, "TX: CONTROL incfg", {"target", target}, {"channel", channel8},
                                      {"incfg", fmt::format("0x{:04x}", word)});
                          });
    if (gain_changed) {
      co_await schedule_pdb_send(address, channel8, updated.pdb);
      co_await propagate_link_gain(address, channel, updated.pdb);
    }
  }
  publish(ChannelUpdate{std::move(address), channel, updated});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_pot_range(std::string address, std::uint64_t channel,
                                                      std::int8_t min_db, std::int8_t max_db) {
  const auto [lo, hi] = held_pot_range(min_db, max_db);
  ChannelState updated;
  std::optional<std::int16_t> clamped;
  bool has_monitoring = false;
  {
    std::unique_lock lock(devices_mutex_);
    auto it = devices_.find(address);
    if (it == devices_.end()) co_return fail(device_not_found(address));
    auto& channels = it->second.channels;
    if (channel >= channels.size()) co_return fail(channel_out_of_range(channel, channels.size()));
    ChannelState& stored = channels[channel];
    stored.pot_min_pdb = static_cast<std::int16_t>(lo * 256);
    stored.pot_max_pdb = static_cast<std::int16_t>(hi * 256);
    const std::int16_t held = gain_within_range(stored.pdb, stored.pot_min_pdb, stored.pot_max_pdb);
    if (held != stored.pdb) {
      stored.pdb = held;
      clamped = held;
    }
    updated = stored;
    has_monitoring = it->second.monitoring.has_value();
  }
  const auto channel8 = static_cast<std::uint8_t>(channel);
  VLZ_DEBUG(kStateTarget, "Channel pot range updated (UI edit)", {"address", address}, {"channel", channel},
            {"min_db", lo}, {"max_db", hi},
            {"clamped_pdb", log::debug(clamped)});
  if (!has_monitoring) {
    VLZ_WARN(kStateTarget, "Skipping CONTROL pot send — no MONITORING observed yet", {"address", address},
             {"channel", channel});
  } else {
    co_await send_control(kPotKind, address, protocol::encode_control_pot(channel8, lo, hi),
                          [&](const std::string& target) {
                            VLZ_DEBUG(kStateTarget, "TX: CONTROL pot", {"target", target}, {"channel", channel8},
                                      {"min_db", lo}, {"max_db", hi});
                          });
    if (clamped) {
      co_await schedule_pdb_send(address, channel8, *clamped);
      co_await propagate_link_gain(address, channel, *clamped);
    }
  }
  publish(ChannelUpdate{std::move(address), channel, updated});
  co_return Result<void>{};
}

}  // namespace vlz::state
