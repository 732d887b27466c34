#include "state/app_state.hpp"

#include <algorithm>

#include "log/log.hpp"
#include "state/log_target.hpp"

namespace vlz::state {

std::shared_ptr<AppState> AppState::create(StateServices services) {
  std::shared_ptr<AppState> state(new AppState(std::move(services)));
  VLZ_DEBUG(kStateTarget, "AppState initialized", {"event_channel_capacity", kEventChannelCapacity});
  return state;
}

AppState::AppState(StateServices services)
    : services_(std::move(services)),
      names_(services_.save_config, interface_),
      control_(std::make_shared<ControlOut>(services_.control, services_.clock, interface_)) {}

void AppState::publish(ServerMessage message) { state::publish(event_tx_, std::move(message)); }

asio::awaitable<void> AppState::upsert_device(DeviceRecord record, UpsertOrigin origin) {
  std::string address = record.address;
  const auto masters = registry_.upsert(std::move(record), origin);
  for (const auto& m : masters) co_await propagate_link_gain(address, m.channel, m.pdb);
}

std::optional<std::vector<MasterGain>> AppState::apply_monitoring(const std::string& address,
                                                                  const protocol::MonitoringDatagram& datagram,
                                                                  json::SysTime now) {
  return registry_.apply_monitoring(address, datagram, now);
}

void AppState::remove_device(const std::string& address) { registry_.remove(address); }

std::optional<DeviceRecord> AppState::get_device(const std::string& address) const { return registry_.get(address); }

void AppState::set_broadcasting(const std::string& address, bool online) {
  registry_.set_broadcasting(address, online);
}

std::uint64_t AppState::interface_generation() const { return registry_.generation(); }

std::vector<DeviceRecord> AppState::list_devices() const { return registry_.list(); }

std::optional<std::string> AppState::get_active_interface() const { return interface_->name(); }

std::optional<asio::ip::address_v4> AppState::get_active_interface_ip() const { return interface_->ip(); }

StateSnapshot AppState::take_snapshot() const {
  StateSnapshot snapshot{list_devices(), services_.list_interfaces(), get_active_interface()};
  // Every REST client and WebSocket connection asks for one: they share a single rate limit.
  VLZ_DEBUG_PER_SOURCE("", kStateTarget, "State snapshot requested", {"device_count", snapshot.devices.size()},
                       {"interface_count", snapshot.interfaces.size()},
                       {"active", log::debug(snapshot.active_interface)});
  return snapshot;
}

Result<void> AppState::switch_interface(const std::string& name) {
  std::lock_guard whole_switch(switch_mutex_);
  auto interfaces = services_.list_interfaces();
  auto found =
      std::find_if(interfaces.begin(), interfaces.end(), [&](const net::InterfaceRecord& r) { return r.name == name; });
  if (found == interfaces.end()) {
    std::vector<std::string> available;
    for (const auto& r : interfaces) available.push_back(r.name);
    VLZ_ERROR(kStateTarget, "Interface not found", {"requested", name}, {"available", log::debug(available)});
    return fail("Interface '" + name + "' not found");
  }
  net::InterfaceRecord chosen = std::move(*found);

  std::optional<asio::ip::address_v4> ip;
  if (chosen.ip) {
    boost::system::error_code ec;
    auto parsed = asio::ip::make_address_v4(*chosen.ip, ec);
    if (!ec) ip = parsed;
  }
  const auto previous = interface_->replace(name, ip);
  VLZ_INFO(kStateTarget, "Switching network interface", {"previous", log::debug(previous)}, {"new", name},
           {"ip", log::debug(chosen.ip)});

  const auto removed = registry_.clear();
  VLZ_INFO(kStateTarget, "Cleared all devices (interface change)", {"removed_count", removed.size()},
           {"addresses", log::debug(removed)});
  (void)restart_tx_.send(RestartSignal{});
  publish(InterfaceChanged{chosen});
  names_.save();
  return {};
}

config::ChannelNames AppState::channel_names() const { return names_.copy(); }

void AppState::replace_channel_names(config::ChannelNames names) { names_.replace(std::move(names)); }

Result<void> AppState::set_channel_name(const std::string& device_name, std::uint64_t channel,
                                        std::optional<std::string> name) {
  auto stored = names_.set(device_name, channel, std::move(name));
  if (!stored) return fail(stored.error());
  if (*stored) publish(ChannelNameUpdate{device_name, channel, std::move((*stored)->name)});
  return {};
}

asio::awaitable<void> AppState::schedule_pdb_send(std::string address, std::uint8_t channel, std::int16_t pdb) {
  co_await control_->schedule_pdb(std::move(address), channel, pdb);
}

asio::awaitable<void> AppState::schedule_led_send(std::string address, std::uint8_t led) {
  co_await control_->schedule_led(std::move(address), led);
}

}  // namespace vlz::state
