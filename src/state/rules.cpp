/*
 * Implements the link-group and edit arithmetic in 1/256 dB. Values are stored as int16 and
 * widened to int32 wherever a sum or difference could overflow, then saturated back.
 */
#include "state/rules.hpp"

#include <limits>

namespace vlz::state {
namespace {

constexpr std::int16_t kMinDb = 0;
constexpr std::int16_t kMaxDb = 60;
constexpr std::int16_t kMrefRangeMin = 1536;    // 6 dB
constexpr std::int16_t kMrefRangeMax = 23040;   // 90 dB
constexpr std::int16_t kMrefLevelMin = -23040;  // -90 dB
constexpr std::int16_t kMrefLevelMax = 0;

// Expects lo <= hi, which holds for every pair of constants passed here.
std::int16_t hold(std::int16_t v, std::int16_t lo, std::int16_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

std::int16_t saturate_i16(std::int32_t v) {
  constexpr std::int32_t lo = std::numeric_limits<std::int16_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(v < lo ? lo : (v > hi ? hi : v));
}

std::int16_t edited_link_offset(std::size_t index, const ChannelState& stored, const ChannelState& wanted,
                                const std::vector<ChannelState>& channels) {
  const std::size_t master = wanted.incfg.link_id;
  // A channel that names itself as master carries no offset.
  if (master == index) return 0;
  // An unchanged link keeps the stored offset, even when the gain changed.
  if (wanted.incfg.link_id == stored.incfg.link_id) return stored.link_offset_pdb;
  // Off counts as the pot minimum on either side: own gain off with pot_min 1536 against a master
  // at 3072 gives -1536.
  const std::int32_t own = wanted.pdb == kGainOff ? stored.pot_min_pdb : wanted.pdb;
  std::int32_t master_gain = 0;
  // A master index past the end of the channel list counts as gain 0.
  if (master < channels.size()) {
    const auto& m = channels[master];
    master_gain = m.pdb == kGainOff ? m.pot_min_pdb : m.pdb;
  }
  return saturate_i16(own - master_gain);
}

std::pair<std::int8_t, std::int8_t> held_pot_range(std::int8_t min_db, std::int8_t max_db) {
  auto lo = static_cast<std::int8_t>(hold(min_db, kMinDb, kMaxDb));
  auto hi = static_cast<std::int8_t>(hold(max_db, kMinDb, kMaxDb));
  // For example, (70, -5) is held to (60, 0), and (40, 10) is swapped to (10, 40).
  if (hi < lo) std::swap(lo, hi);
  return {lo, hi};
}

std::int16_t gain_within_range(std::int16_t pdb, std::int16_t min_pdb, std::int16_t max_pdb) {
  if (pdb == kGainOff) return pdb;
  // The maximum is tested first, so a reversed range such as min 200, max 150 turns pdb 180 into
  // 150.
  if (pdb > max_pdb) return max_pdb;
  if (pdb < min_pdb) return min_pdb;
  return pdb;
}

std::int16_t follower_gain(std::int16_t master_pdb, const ChannelState& follower) {
  if (master_pdb == kGainOff) return kGainOff;
  const std::int16_t sum = saturate_i16(std::int32_t{master_pdb} + follower.link_offset_pdb);
  // The minimum is tested first: master 2560 plus offset -512 gives 2048, which a pot range of
  // 2304..5120 raises to 2304.
  if (sum < follower.pot_min_pdb) return follower.pot_min_pdb;
  if (sum > follower.pot_max_pdb) return follower.pot_max_pdb;
  return sum;
}

std::int16_t held_mref_level(std::uint8_t index, std::int16_t value,
                             const std::optional<std::array<std::int16_t, 3>>& reported) {
  if (index >= 2) return hold(value, kMrefRangeMin, kMrefRangeMax);
  std::int16_t level = hold(value, kMrefLevelMin, kMrefLevelMax);
  if (!reported) return level;
  if (index == 0) {
    const std::int16_t red = (*reported)[1];
    // Yellow is kept one step below the reported red, and the guard stops red - 1 from wrapping:
    // red -1280 with a requested -1000 stores -1281.
    if (level >= red) level = red == std::numeric_limits<std::int16_t>::min() ? red : static_cast<std::int16_t>(red - 1);
  } else {
    const std::int16_t yellow = (*reported)[0];
    if (level <= yellow) {
      level = yellow == std::numeric_limits<std::int16_t>::max() ? yellow : static_cast<std::int16_t>(yellow + 1);
    }
  }
  return level;
}

bool is_link_master(const std::vector<ChannelState>& channels, std::size_t index) {
  for (std::size_t j = 0; j < channels.size(); ++j) {
    // A channel naming itself does not count; channels[1].incfg.link_id == 0 makes channel 0 a
    // master.
    if (j != index && channels[j].incfg.link_id == index) return true;
  }
  return false;
}

}  // namespace vlz::state
