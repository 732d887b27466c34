#pragma once
// What a client's greeting holds after its DeviceList: the host's interfaces, the active one when
// it is among them, and the channel names. A client that fell behind gets them again with its
// list, since renames and interface changes it missed are gone from the event channel too. The
// session and the lag path both build them here. Pure function of the state's readers; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.hpp"

namespace vlz::ws {

struct GreetingRest {
  // The texts of InterfaceList, InterfaceChanged (when the active interface is listed) and
  // ChannelNamesSnapshot, in that order.
  std::vector<std::string> texts;
  std::size_t interfaces = 0;                   // in the InterfaceList
  std::optional<std::string> active_interface;  // listed or not
};

// The rest of the greeting as the state is now. Reads the interfaces, the active one and the names,
// and no device.
GreetingRest greeting_rest(const state::AppState& state);

}  // namespace vlz::ws
