#pragma once
// What a client's greeting holds after its DeviceList: the host's interfaces, the active one when
// it is among them, and the channel names. A client that fell behind gets them again with its
// list, since renames and interface changes it missed are gone from the event channel too.
// Pure functions of the state's readers; any thread.
#include <optional>
#include <string>
#include <vector>

#include "net/interface_record.hpp"
#include "state/app_state.hpp"

namespace vlz::web {

// The record of `active` among `interfaces`, if it is listed.
std::optional<net::InterfaceRecord> listed_interface(const std::vector<net::InterfaceRecord>& interfaces,
                                                     const std::optional<std::string>& active);

// The texts of InterfaceList, InterfaceChanged (when the active interface is listed) and
// ChannelNamesSnapshot, in that order, as the state is now.
std::vector<std::string> greeting_rest(const state::AppState& state);

}  // namespace vlz::web
