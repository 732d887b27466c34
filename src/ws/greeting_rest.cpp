#include "ws/greeting_rest.hpp"

#include <algorithm>
#include <utility>

#include "wire/server_message.hpp"

namespace vlz::web {

std::optional<net::InterfaceRecord> listed_interface(const std::vector<net::InterfaceRecord>& interfaces,
                                                     const std::optional<std::string>& active) {
  if (!active) return std::nullopt;
  const auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.name == *active; });
  if (it == interfaces.end()) return std::nullopt;
  return *it;
}

std::vector<std::string> greeting_rest(const state::AppState& state) {
  std::vector<net::InterfaceRecord> interfaces = state.list_interfaces();
  auto active = listed_interface(interfaces, state.get_active_interface());
  std::vector<std::string> texts;
  texts.push_back(wire::serialize_server_message(state::InterfaceList{std::move(interfaces)}));
  if (active) texts.push_back(wire::serialize_server_message(state::InterfaceChanged{std::move(*active)}));
  texts.push_back(wire::serialize_server_message(state::ChannelNamesSnapshot{state.channel_names()}));
  return texts;
}

}  // namespace vlz::web
