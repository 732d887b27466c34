// Link groups: followers take their master's gain plus their own offset, held in their range.
#include <fmt/format.h>

#include "log/log.hpp"
#include "state/app_state.hpp"
#include "state/log_target.hpp"
#include "state/rules.hpp"

namespace vlz::state {

asio::awaitable<void> AppState::propagate_link_gain(std::string address, std::uint64_t master,
                                                    std::int16_t master_pdb) {
  std::vector<std::pair<std::size_t, ChannelState>> changed;
  registry_.modify(address, [&](DeviceRecord& device) {
    auto& channels = device.channels;
    for (std::size_t j = 0; j < channels.size(); ++j) {
      if (j == master || channels[j].link_id != master) continue;
      const std::int16_t gain = follower_gain(master_pdb, channels[j]);
      if (gain == channels[j].pdb) continue;
      channels[j].pdb = gain;
      changed.emplace_back(j, channels[j]);
    }
  });
  if (changed.empty()) co_return;
  if (log::enabled(log::Level::Debug, kStateTarget)) {
    std::string followers = "[";
    for (const auto& [index, c] : changed) {
      if (followers.size() > 1) followers += ", ";
      followers += fmt::format("({}, {}, {})", index, c.pdb, c.link_offset_pdb);
    }
    followers += "]";
    VLZ_DEBUG(kStateTarget, "Propagating gain to LNK followers (DCA: master + offset, clamped)", {"address", address},
              {"master", master}, {"followers", followers}, {"master_pdb", master_pdb});
  }
  for (auto& [index, c] : changed) {
    co_await control_->schedule_pdb(address, static_cast<std::uint8_t>(index), c.pdb);
    publish(ChannelUpdate{address, index, std::move(c)});
  }
}

}  // namespace vlz::state
