#include "state/app_state.hpp"

#include <boost/functional/hash.hpp>

#include "log/log.hpp"

namespace vlz::state {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::state";

}  // namespace

std::shared_ptr<AppState> AppState::create(StateServices services) {
  std::shared_ptr<AppState> state(new AppState(std::move(services)));
  VLZ_DEBUG(kTarget, "AppState initialized", {"event_channel_capacity", kEventChannelCapacity});
  return state;
}

AppState::AppState(StateServices services) : services_(std::move(services)) {}

std::size_t AppState::PdbKeyHash::operator()(const PdbKey& k) const {
  std::size_t seed = std::hash<std::string>{}(k.address);
  boost::hash_combine(seed, k.channel);
  return seed;
}

void AppState::publish(ServerMessage message) {
  // With no session subscribed the event is simply dropped.
  (void)event_tx_.send(std::make_shared<const StateEvent>(std::move(message)));
}

std::uint64_t AppState::interface_generation() const {
  std::shared_lock lock(devices_mutex_);
  return interface_generation_;
}

std::vector<DeviceRecord> AppState::list_devices() const {
  std::vector<DeviceRecord> out;
  std::shared_lock lock(devices_mutex_);
  out.reserve(devices_.size());
  for (const auto& [address, record] : devices_) out.push_back(record);
  return out;
}

std::optional<std::string> AppState::get_active_interface() const {
  std::shared_lock lock(interface_mutex_);
  return active_interface_.name;
}

std::optional<asio::ip::address_v4> AppState::get_active_interface_ip() const {
  std::shared_lock lock(interface_mutex_);
  return active_interface_.ip;
}

StateSnapshot AppState::take_snapshot() const {
  StateSnapshot snapshot{list_devices(), services_.list_interfaces(), get_active_interface()};
  // Every REST client and WebSocket connection asks for one: they share a single rate limit.
  VLZ_DEBUG_PER_SOURCE("", kTarget, "State snapshot requested", {"device_count", snapshot.devices.size()},
                       {"interface_count", snapshot.interfaces.size()},
                       {"active", log::debug(snapshot.active_interface)});
  return snapshot;
}

Result<void> AppState::switch_interface(const std::string& name) {
  std::lock_guard whole_switch(switch_mutex_);
  auto interfaces = services_.list_interfaces();
  auto found = std::find_if(interfaces.begin(), interfaces.end(),
                            [&](const net::InterfaceRecord& r) { return r.name == name; });
  if (found == interfaces.end()) {
    std::vector<std::string> available;
    for (const auto& r : interfaces) available.push_back(r.name);
    VLZ_ERROR(kTarget, "Interface not found", {"requested", name}, {"available", log::debug(available)});
    return fail("Interface '" + name + "' not found");
  }
  net::InterfaceRecord chosen = std::move(*found);

  std::optional<asio::ip::address_v4> ip;
  if (chosen.ip) {
    boost::system::error_code ec;
    auto parsed = asio::ip::make_address_v4(*chosen.ip, ec);
    if (!ec) ip = parsed;
  }
  std::optional<std::string> previous;
  {
    std::unique_lock lock(interface_mutex_);
    previous = std::exchange(active_interface_.name, name);
    active_interface_.ip = ip;
  }
  VLZ_INFO(kTarget, "Switching network interface", {"previous", log::debug(previous)}, {"new", name},
           {"ip", log::debug(chosen.ip)});

  std::vector<std::string> removed;
  {
    std::unique_lock lock(devices_mutex_);
    removed.reserve(devices_.size());
    for (const auto& [address, record] : devices_) removed.push_back(address);
    devices_.clear();
    ++interface_generation_;
    for (const auto& address : removed) publish(DeviceOffline{address});
  }
  VLZ_INFO(kTarget, "Cleared all devices (interface change)", {"removed_count", removed.size()},
           {"addresses", log::debug(removed)});
  (void)restart_tx_.send(RestartSignal{});
  publish(InterfaceChanged{chosen});

  config::ChannelNames names;
  std::uint64_t version = 0;
  {
    std::shared_lock lock(names_mutex_);
    names = channel_names_;
    version = next_config_version();
  }
  save_config_now(names, version);
  return {};
}

config::ChannelNames AppState::channel_names() const {
  std::shared_lock lock(names_mutex_);
  return channel_names_;
}

void AppState::replace_channel_names(config::ChannelNames names) {
  std::unique_lock lock(names_mutex_);
  channel_names_ = std::move(names);
}

void AppState::save_config_now(const config::ChannelNames& names, std::uint64_t version) {
  config::AppConfig cfg{get_active_interface(), names};
  std::lock_guard lock(save_mutex_);
  // A save that lost the race to a newer one must not put the older state back on disk.
  if (version < saved_version_) return;
  saved_version_ = version;
  services_.save_config(cfg);
}

}  // namespace vlz::state
