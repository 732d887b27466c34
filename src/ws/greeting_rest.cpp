/*
 * Builds the greeting's tail from one read of the state's interface list, active interface and
 * channel names, serializing each as a server message text.
 */
#include "ws/greeting_rest.hpp"

#include <algorithm>
#include <utility>

#include "net/interface_record.hpp"
#include "wire/server_message.hpp"

namespace vlz::ws {
namespace {

// The record of `active` among `interfaces`, if it is listed.
std::optional<net::InterfaceRecord> listed_interface(const std::vector<net::InterfaceRecord>& interfaces,
                                                     const std::optional<std::string>& active) {
  if (!active) return std::nullopt;
  const auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.name == *active; });
  // An active name that is not in the list yields no record, so no InterfaceChanged is sent for
  // it.
  if (it == interfaces.end()) return std::nullopt;
  return *it;
}

}  // namespace

GreetingRest greeting_rest(const state::AppState& state) {
  std::vector<net::InterfaceRecord> interfaces = state.list_interfaces();
  GreetingRest rest{{}, interfaces.size(), state.get_active_interface()};
  // Looked up before the list is moved into its message below; the record comes out as a copy, so
  // it outlives that move.
  auto active = listed_interface(interfaces, rest.active_interface);
  rest.texts.push_back(wire::serialize_server_message(state::InterfaceList{std::move(interfaces)}));
  if (active) rest.texts.push_back(wire::serialize_server_message(state::InterfaceChanged{std::move(*active)}));
  rest.texts.push_back(wire::serialize_server_message(state::ChannelNamesSnapshot{state.channel_names()}));
  return rest;
}

}  // namespace vlz::ws
