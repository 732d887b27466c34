#include "state/channel_edits.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <vector>

#include "log/log.hpp"
#include "protocol/control.hpp"
#include "state/link_groups.hpp"
#include "state/log_target.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

std::string channel_out_of_range(std::uint64_t channel, std::size_t count) {
  return fmt::format("Channel {} out of range (device has {})", channel, count);
}

// The edited strip as stored, and where and whether its packets go.
struct StripEdit {
  ChannelState stored;
  PacketWay way;
};

// Runs `apply` on the stored strip of `channel` under the registry's lock. The error of a device
// that is not registered or a channel out of range, which changes nothing.
template <class Apply>
Result<StripEdit> edit_strip(Registry& registry, const std::string& address, std::uint64_t channel, Apply apply) {
  return edit_device(registry, address,
                     [&](DeviceRecord& device, const net::ControlTarget& target) -> Result<StripEdit> {
                       auto& channels = device.channels;
                       if (channel >= channels.size()) return fail(channel_out_of_range(channel, channels.size()));
                       apply(channels[channel], channels);
                       return StripEdit{channels[channel], {target, device.monitoring.has_value()}};
                     });
}

// How every strip edit ends: the strip's own packet for a device that has been heard, then a gain
// that the edit moved, coalesced and passed on to the channel's followers, and last ChannelUpdate.
template <class Command>
asio::awaitable<Result<void>> finish_strip_edit(EditParts parts, std::string address, std::uint64_t channel,
                                                StripEdit edit, Command packet, std::optional<std::int16_t> moved_gain) {
  co_await parts.control.schedule_if_heard(edit.way.heard, edit.way.target, packet);
  if (edit.way.heard && moved_gain) {
    co_await parts.control.schedule(edit.way.target, PdbCommand{static_cast<std::uint8_t>(channel), *moved_gain});
    co_await propagate_link_gain(parts, address, channel, *moved_gain);
  }
  parts.events.publish(ChannelUpdate{std::move(address), channel, std::move(edit.stored)});
  co_return Result<void>{};
}

}  // namespace

asio::awaitable<Result<void>> set_channel(EditParts parts, std::string address, std::uint64_t channel,
                                          ChannelState wanted) {
  std::optional<std::int16_t> moved_gain;
  auto edit = edit_strip(parts.registry, address, channel, [&](ChannelState& stored, const auto& channels) {
    // The gain is the client's as it stands, beyond the channel's range too: a device not heard yet
    // has the range 0..0, and the offset of a new link is taken from the gain the client asked for.
    const std::int16_t offset = edited_link_offset(channel, stored, wanted, channels);
    if (stored.pdb != wanted.pdb) moved_gain = wanted.pdb;
    // The device owns bypass, overload, the range and the meters; the client the rest of the input
    // configuration and the gain.
    const bool bypass = stored.incfg.bypass;
    stored.incfg = wanted.incfg;
    stored.incfg.bypass = bypass;
    stored.link_offset_pdb = offset;
    stored.pdb = wanted.pdb;
  });
  if (!edit) co_return fail(edit.error());
  const ChannelState& updated = edit->stored;
  VLZ_DEBUG_PER_SOURCE(address, kStateTarget, "Channel state updated (UI edit)", {"address", address},
                       {"channel", channel}, {"pdb", updated.pdb}, {"phantom", updated.incfg.phantom},
                       {"pad", updated.incfg.pad}, {"phase", updated.incfg.phase}, {"lfcut", updated.incfg.lfcut},
                       {"power", updated.incfg.power});
  const IncfgCommand incfg{static_cast<std::uint8_t>(channel), protocol::incfg_word(updated.incfg)};
  co_return co_await finish_strip_edit(parts, std::move(address), channel, std::move(*edit), incfg, moved_gain);
}

asio::awaitable<Result<void>> set_pot_range(EditParts parts, std::string address, std::uint64_t channel,
                                            std::int8_t min_db, std::int8_t max_db) {
  const auto [lo, hi] = held_pot_range(min_db, max_db);
  std::optional<std::int16_t> clamped;
  auto edit = edit_strip(parts.registry, address, channel, [&](ChannelState& stored, const auto&) {
    stored.pot_min_pdb = static_cast<std::int16_t>(lo * 256);
    stored.pot_max_pdb = static_cast<std::int16_t>(hi * 256);
    const std::int16_t held = gain_within_range(stored.pdb, stored.pot_min_pdb, stored.pot_max_pdb);
    if (held != stored.pdb) {
      stored.pdb = held;
      clamped = held;
    }
  });
  if (!edit) co_return fail(edit.error());
  VLZ_DEBUG_PER_SOURCE(address, kStateTarget, "Channel pot range updated (UI edit)", {"address", address},
                       {"channel", channel}, {"min_db", lo}, {"max_db", hi}, {"clamped_pdb", log::debug(clamped)});
  const PotCommand pot{static_cast<std::uint8_t>(channel), lo, hi};
  co_return co_await finish_strip_edit(parts, std::move(address), channel, std::move(*edit), pot, clamped);
}

asio::awaitable<void> propagate_link_gain(EditParts parts, std::string address, std::uint64_t master,
                                          std::int16_t master_pdb) {
  struct Moved {
    LinkMove move;
    net::ControlTarget target;
  };
  auto moved = parts.registry.modify(address, [&](DeviceRecord& device, const net::ControlTarget& target) {
    return Moved{move_followers(device.channels, master, master_pdb), target};
  });
  if (!moved) co_return;
  log_link_move(address, moved->move);
  for (auto& follower : moved->move.followers) {
    const PdbCommand gain{static_cast<std::uint8_t>(follower.channel), follower.state.pdb};
    co_await parts.control.schedule(moved->target, gain);
    parts.events.publish(ChannelUpdate{address, follower.channel, std::move(follower.state)});
  }
}

}  // namespace vlz::state
