#pragma once
// What a state event says about the devices, as a client's backlog sees it: the whole state of one
// device (DeviceOnline carries the whole record, channels included), something else about one
// device (its removal, a channel, a setting), or something about every device or about none in
// particular (a DeviceList replaces them all; interfaces and channel names are taken as touching
// them all too, so that a device's state never moves across them). Pure; any thread.
#include <string_view>

#include "state/state_change.hpp"

namespace vlz::ws {

struct EventReach {
  enum class Kind { device_state, device, every_device };
  Kind kind = Kind::every_device;
  // The device's address, for device_state and device; a view into the message.
  std::string_view device;
  friend bool operator==(const EventReach&, const EventReach&) = default;
};

EventReach reach_of(const state::StateChange& message);

}  // namespace vlz::ws
