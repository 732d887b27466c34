#pragma once
// Link groups: the followers of a master channel take its gain plus their own offset, held in
// their own range; a master switched off takes them off too. Only direct followers move: the
// channels other than the master whose link_id names it. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "state/channel_state.hpp"

namespace vlz::state {

// A follower whose gain its master moved, with its whole new state.
struct FollowerMove {
  std::size_t channel;
  ChannelState state;
};

// One master's new gain and the followers it moved, in ascending order.
struct LinkMove {
  std::size_t master;
  std::int16_t master_pdb;
  std::vector<FollowerMove> followers;
};

// Stores the new gain of every follower of `master` among `channels` and returns the followers
// whose gain changed.
LinkMove move_followers(std::vector<ChannelState>& channels, std::size_t master, std::int16_t master_pdb);

// The DEBUG line of a move that changed followers; nothing for one that changed none.
void log_link_move(std::string_view address, const LinkMove& move);

}  // namespace vlz::state
