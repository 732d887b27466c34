#pragma once
// The arithmetic of edits and link groups: offsets, ranges, clamps. Pure functions; any thread.
// Gains are 1/256 dB with -32768 meaning off; every comparison is an ordered one, so ranges
// whose minimum lies above their maximum (devices send those) stay well defined.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "state/channel_state.hpp"

namespace vlz::state {

std::int16_t saturate_i16(std::int32_t v);

// A channel's new link offset when a client sets `wanted` on channel `index`, whose stored state
// is `stored`, among `channels` (as stored).
std::int16_t edited_link_offset(std::size_t index, const ChannelState& stored, const ChannelState& wanted,
                                const std::vector<ChannelState>& channels);

// Whole-dB gain range from a client: each end held within 0..60, swapped when reversed.
std::pair<std::int8_t, std::int8_t> held_pot_range(std::int8_t min_db, std::int8_t max_db);

// The gain after its range changed: off stays off; above the maximum becomes the maximum; else
// below the minimum becomes the minimum.
std::int16_t gain_within_range(std::int16_t pdb, std::int16_t min_pdb, std::int16_t max_pdb);

// A follower's gain: off with an off master; else master + offset (saturated), then the minimum
// when below it, the maximum when above it.
std::int16_t follower_gain(std::int16_t master_pdb, const ChannelState& follower);

// A meter reference level to store: the range (index 2) within 1536..23040; yellow (0) and red
// (1) within -23040..0, then kept strictly below / above the other when the device reported it.
std::int16_t held_mref_level(std::uint8_t index, std::int16_t value,
                             const std::optional<std::array<std::int16_t, 3>>& reported);

// True when some other channel names `index` as its master.
bool is_link_master(const std::vector<ChannelState>& channels, std::size_t index);

}  // namespace vlz::state
