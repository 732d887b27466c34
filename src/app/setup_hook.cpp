#include "app/setup_hook.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/restore_interface.hpp"
#include "log/detached.hpp"
#include "log/log.hpp"
#include "util/constants.hpp"

namespace vlz::app {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu";

void log_interfaces(const std::vector<net::InterfaceRecord>& interfaces) {
  for (const auto& record : interfaces) {
    VLZ_INFO(kTarget, "Found network interface", {"name", record.name}, {"ip", log::debug(record.ip)},
             {"mac", log::debug(record.mac)});
  }
}

// The saved name is checked against the interfaces listed at start-up, byte for byte. A name that
// is not there is awaited by the interface watch.
void restore_if_present(state::AppState& state, const std::string& saved,
                        const std::vector<net::InterfaceRecord>& interfaces) {
  const bool present = std::any_of(interfaces.begin(), interfaces.end(),
                                   [&](const net::InterfaceRecord& r) { return r.name == saved; });
  if (present) {
    restore_saved_interface(state, saved);
    return;
  }
  std::vector<std::string> available;
  available.reserve(interfaces.size());
  for (const auto& record : interfaces) available.push_back(record.name);
  VLZ_WARN(kTarget, "Saved interface no longer exists \u2014 leaving unset", {"saved", saved},
           {"available", log::debug(available)});
}

}  // namespace

void setup_app(const SetupServices& services, std::shared_ptr<state::AppState> state) {
  // `task` names a string literal: the completion handler keeps it for the task's whole life.
  const auto start = [&](const char* task, const TaskBody& body) {
    if (body) asio::co_spawn(services.runtime, body(state), log::detached(task));
  };

  start("mDNS browser", services.tasks.mdns_browser);
  start("mDNS advertiser", services.tasks.mdns_advertiser);

  const auto interfaces = services.list_interfaces();
  log_interfaces(interfaces);

  auto config = services.load_config();
  state->replace_channel_names(std::move(config.channel_names));

  // Only now may a client be greeted: its snapshot must already hold the saved channel names.
  start("web server", services.tasks.web_server);

  if (config.active_interface) restore_if_present(*state, *config.active_interface, interfaces);

  // After the restore, so the poller's first read finds the restored interface.
  start("device poller", services.tasks.device_poller);
  // After the restore too: it watches the interface that is selected when it starts, and awaits
  // the saved one when that could not be restored.
  if (services.tasks.interface_return_watch) {
    std::optional<std::string> awaited;
    if (!state->get_active_interface()) awaited = std::move(config.active_interface);
    asio::co_spawn(services.runtime, services.tasks.interface_return_watch(state, std::move(awaited)),
                   log::detached("interface return watch"));
  }

  VLZ_INFO(kTarget, "VL Zaderivezu ready", {"web_port", std::int32_t{kWebPort}},
           {"udp_port", std::int32_t{kDevicePort}}, {"mdns_service", kDeviceServiceType},
           {"interface_count", interfaces.size()});
}

}  // namespace vlz::app
