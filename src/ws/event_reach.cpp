/*
 * Classifies a state change by visiting its variant: DeviceOnline yields its device's whole state,
 * the listed one-device messages yield their address, and any other alternative reaches every
 * device.
 */
#include "ws/event_reach.hpp"

#include <type_traits>
#include <variant>

namespace vlz::ws {

EventReach reach_of(const state::StateChange& message) {
  using Kind = EventReach::Kind;
  return std::visit(
      [](const auto& m) -> EventReach {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, state::DeviceOnline>) {
          // The view borrows the message's string, so it is valid only while `message` lives.
          return {Kind::device_state, m.device.address};
        } else if constexpr (std::is_same_v<M, state::DeviceOffline> || std::is_same_v<M, state::ChannelUpdate> ||
                             std::is_same_v<M, state::FsUpdate> || std::is_same_v<M, state::LedUpdate> ||
                             std::is_same_v<M, state::PotLockUpdate> || std::is_same_v<M, state::MrefUpdate>) {
          return {Kind::device, m.address};
        } else {
          return {Kind::every_device, {}};
        }
      },
      message);
}

}  // namespace vlz::ws
