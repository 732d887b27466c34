// A client's edits of one channel strip: the whole strip, or its gain range.
#include <fmt/format.h>

#include "log/log.hpp"
#include "protocol/control.hpp"
#include "state/app_state.hpp"
#include "state/log_target.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

std::string device_not_found(const std::string& address) { return "Device '" + address + "' not found"; }

std::string channel_out_of_range(std::uint64_t channel, std::size_t count) {
  return fmt::format("Channel {} out of range (device has {})", channel, count);
}

// The edited strip as stored, and whether its device has sent MONITORING.
struct StripEdit {
  ChannelState stored;
  bool heard = false;
};

// Runs `apply` on the stored strip of `channel` under the registry's lock. The error of a device
// that is not registered or a channel out of range, which changes nothing.
template <class Apply>
Result<StripEdit> edit_strip(Registry& registry, const std::string& address, std::uint64_t channel, Apply apply) {
  auto edited = registry.modify(address, [&](DeviceRecord& device) -> Result<StripEdit> {
    auto& channels = device.channels;
    if (channel >= channels.size()) return fail(channel_out_of_range(channel, channels.size()));
    apply(channels[channel], channels);
    return StripEdit{channels[channel], device.monitoring.has_value()};
  });
  if (!edited) return fail(device_not_found(address));
  return std::move(*edited);
}

}  // namespace

asio::awaitable<Result<void>> AppState::set_channel(std::string address, std::uint64_t channel, ChannelState wanted) {
  bool gain_changed = false;
  auto edit = edit_strip(registry_, address, channel, [&](ChannelState& stored, const auto& channels) {
    const std::int16_t offset = edited_link_offset(channel, stored, wanted, channels);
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
  });
  if (!edit) co_return fail(edit.error());
  const ChannelState& updated = edit->stored;
  const auto channel8 = static_cast<std::uint8_t>(channel);
  VLZ_DEBUG(kStateTarget, "Channel state updated (UI edit)", {"address", address}, {"channel", channel},
            {"pdb", updated.pdb}, {"phantom", updated.phantom}, {"pad", updated.pad}, {"phase", updated.phase},
            {"lfcut", updated.lfcut}, {"power", updated.power});
  const IncfgCommand incfg{channel8, protocol::incfg_word(input_config(updated))};
  if (!edit->heard) {
    incfg.warn_skipped(address);
  } else {
    co_await control_->send(address, incfg);
    if (gain_changed) {
      co_await control_->schedule_pdb(address, channel8, updated.pdb);
      co_await propagate_link_gain(address, channel, updated.pdb);
    }
  }
  publish(ChannelUpdate{std::move(address), channel, updated});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_pot_range(std::string address, std::uint64_t channel, std::int8_t min_db,
                                                      std::int8_t max_db) {
  const auto [lo, hi] = held_pot_range(min_db, max_db);
  std::optional<std::int16_t> clamped;
  auto edit = edit_strip(registry_, address, channel, [&](ChannelState& stored, const auto&) {
    stored.pot_min_pdb = static_cast<std::int16_t>(lo * 256);
    stored.pot_max_pdb = static_cast<std::int16_t>(hi * 256);
    const std::int16_t held = gain_within_range(stored.pdb, stored.pot_min_pdb, stored.pot_max_pdb);
    if (held != stored.pdb) {
      stored.pdb = held;
      clamped = held;
    }
  });
  if (!edit) co_return fail(edit.error());
  const auto channel8 = static_cast<std::uint8_t>(channel);
  VLZ_DEBUG(kStateTarget, "Channel pot range updated (UI edit)", {"address", address}, {"channel", channel},
            {"min_db", lo}, {"max_db", hi}, {"clamped_pdb", log::debug(clamped)});
  const PotCommand pot{channel8, lo, hi};
  if (!edit->heard) {
    pot.warn_skipped(address);
  } else {
    co_await control_->send(address, pot);
    if (clamped) {
      co_await control_->schedule_pdb(address, channel8, *clamped);
      co_await propagate_link_gain(address, channel, *clamped);
    }
  }
  publish(ChannelUpdate{std::move(address), channel, edit->stored});
  co_return Result<void>{};
}

}  // namespace vlz::state
