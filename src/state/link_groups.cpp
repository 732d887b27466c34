/*
 * Moves the direct followers of a master channel to their new gains and writes one DEBUG line for
 * each move.
 */
#include "state/link_groups.hpp"

#include <fmt/format.h>

#include <string>

#include "log/log.hpp"
#include "state/log_target.hpp"
#include "state/rules.hpp"

namespace vlz::state {

// Each follower's gain comes from follower_gain with the master's new gain. Followers whose gain
// is unchanged are left out of the move, so an empty list means no follower needs a packet. The
// master's own pdb is not written here.
LinkMove move_followers(std::vector<ChannelState>& channels, std::size_t master, std::int16_t master_pdb) {
  LinkMove move{master, master_pdb, {}};
  for (std::size_t j = 0; j < channels.size(); ++j) {
    if (j == master || channels[j].incfg.link_id != master) continue;
    const std::int16_t gain = follower_gain(master_pdb, channels[j]);
    if (gain == channels[j].pdb) continue;
    channels[j].pdb = gain;
    move.followers.push_back({j, channels[j]});
  }
  return move;
}

void log_link_move(std::string_view address, const LinkMove& move) {
  // The list text is built only when there is something to log and DEBUG is on for this target.
  if (move.followers.empty() || !log::enabled(log::Level::Debug, kStateTarget)) return;
  std::string followers = "[";
  for (const auto& [channel, state] : move.followers) {
    if (followers.size() > 1) followers += ", ";
    // Each entry reads (channel, new gain, offset), for example (3, -1024, 256).
    followers += fmt::format("({}, {}, {})", channel, state.pdb, state.link_offset_pdb);
  }
  followers += "]";
  VLZ_DEBUG_PER_SOURCE(address, kStateTarget, "Propagating gain to LNK followers (DCA: master + offset, clamped)",
                       {"address", address}, {"master", move.master}, {"followers", followers},
                       {"master_pdb", move.master_pdb});
}

}  // namespace vlz::state
