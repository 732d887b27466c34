#include "discovery/device_browser.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "discovery/device_arrival.hpp"
#include "discovery/event_text.hpp"
#include "log/detached.hpp"
#include "log/log.hpp"
#include "util/clock.hpp"
#include "util/constants.hpp"

namespace vlz::discovery {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::discovery";

std::vector<std::string> address_texts(const std::vector<asio::ip::address>& addresses) {
  std::vector<std::string> texts;
  texts.reserve(addresses.size());
  for (const auto& address : addresses) texts.push_back(address.to_string());
  return texts;
}

// Where the pass registered each service it resolved, by full name: the first place its removal
// looks. Owned by the pass's browse loop.
using RegisteredAt = std::unordered_map<std::string, std::string>;

asio::awaitable<void> apply_event(MdnsEvent event, std::shared_ptr<state::AppState> state,
                                  std::uint64_t interface_generation, RegisteredAt& registered_at) {
  if (const auto* started = std::get_if<SearchStarted>(&event)) {
    VLZ_DEBUG(kTarget, "mDNS: search started", {"service", started->description});
  } else if (const auto* found = std::get_if<ServiceFound>(&event)) {
    // Every pass finds and resolves every service again, and a client can have the passes begin
    // once a second: these lines are held to a rate per service.
    VLZ_DEBUG_PER_SOURCE(found->full_name, kTarget, "mDNS: service found (resolving…)",
                         {"service_type", found->service_type}, {"fullname", found->full_name});
  } else if (const auto* resolved = std::get_if<ServiceResolved>(&event)) {
    const auto ipv4 = ordered_ipv4_addresses(resolved->addresses);
    const auto all_addresses = address_texts(resolved->addresses);
    VLZ_INFO_PER_SOURCE(resolved->full_name, kTarget, "mDNS: service resolved", {"fullname", resolved->full_name},
                        {"hostname", resolved->host_name}, {"port", resolved->port}, {"ipv4", log::debug(ipv4)},
                        {"all_addresses", log::debug(all_addresses)}, {"properties", log::debug(resolved->txt)});
    if (ipv4.empty()) {
      VLZ_WARN_PER_SOURCE(resolved->full_name, kTarget, "mDNS: service resolved but no IPv4 address found",
                          {"fullname", resolved->full_name}, {"all_addresses", log::debug(all_addresses)});
      co_return;
    }
    registered_at[resolved->full_name] = ipv4.front();
    auto record = device_record_from_service(ipv4.front(), resolved->full_name, resolved->port, util::utc_now());
    co_await apply_resolved_device(state, std::move(record), interface_generation);
  } else if (const auto* removed = std::get_if<ServiceRemoved>(&event)) {
    VLZ_WARN(kTarget, "mDNS: service removed", {"service_type", removed->service_type},
             {"fullname", removed->full_name});
    std::optional<std::string> last_address;
    if (const auto it = registered_at.find(removed->full_name); it != registered_at.end()) {
      last_address = std::move(it->second);
      registered_at.erase(it);
    }
    remove_discovered_device(*state, removed->full_name, last_address);
  } else if (const auto* stopped = std::get_if<SearchStopped>(&event)) {
    VLZ_DEBUG(kTarget, "mDNS: search stopped", {"service", stopped->description});
  }
}

// The browse loop of one pass; its end is signalled on `finished`.
asio::awaitable<void> browse_devices_task(std::shared_ptr<MdnsEventQueue> queue, std::shared_ptr<state::AppState> state,
                                          std::uint64_t interface_generation, util::CancellationToken finished) {
  struct SignalEnd {
    util::CancellationToken token;
    ~SignalEnd() { token.cancel(); }
  } signal_end{finished};
  co_await browse_devices(std::move(queue), std::move(state), interface_generation);
}

}  // namespace

Result<std::shared_ptr<MdnsEventQueue>> start_device_browse(MdnsSession& session) {
  const std::string service_type(kDeviceServiceType);
  auto queue = session.browse(service_type);
  if (!queue) {
    VLZ_ERROR(kTarget, "Failed to start mDNS browse", {"error", queue.error()}, {"service", service_type});
    return queue;
  }
  VLZ_DEBUG(kTarget, "mDNS browse registered, waiting for events…", {"service", service_type});
  return queue;
}

asio::awaitable<void> browse_devices(std::shared_ptr<MdnsEventQueue> queue, std::shared_ptr<state::AppState> state,
                                     std::uint64_t interface_generation) {
  RegisteredAt registered_at;
  for (;;) {
    auto event = co_await queue->next();
    if (!event) {
      VLZ_DEBUG(kTarget, "mDNS receiver closed (daemon shut down)", {"error", "event queue closed"});
      co_return;
    }
    // One event at a time, each finished before the next: a service's removal never overtakes
    // its own earlier arrival.
    co_await apply_event(with_valid_text(std::move(*event)), state, interface_generation, registered_at);
  }
}

asio::awaitable<void> run_mdns_browser(std::shared_ptr<state::AppState> state, std::shared_ptr<Mdns> mdns) {
  const std::string service_type(kDeviceServiceType);
  auto follower = state->restart_followers().join();
  for (;;) {
    // Subscribed before anything is read, so a switch from here on ends this pass. The generation
    // is read before the interface: a switch in between leaves the pass tagged with the old
    // generation, whose records the registry refuses, and ends it at once.
    auto restarts = state->restarts().subscribe();
    const auto interface_generation = state->interface_generation();
    const auto interface = state->get_active_interface();
    if (!interface) {
      VLZ_DEBUG(kTarget, "mDNS browser: no interface selected, waiting…");
      follower.started(interface_generation);
      co_await restarts.recv();
      continue;
    }
    VLZ_INFO(kTarget, "mDNS browser starting", {"service_type", service_type}, {"interface", *interface});

    auto session = mdns->start_session();
    if (!session) {
      VLZ_ERROR(kTarget, "Failed to create mDNS daemon", {"error", session.error()});
      follower.started(interface_generation);
      co_await restarts.recv();
      continue;
    }
    if (const auto enabled = (*session)->enable_interface(*interface); !enabled) {
      VLZ_WARN(kTarget, "mDNS: enable_interface failed — browser may see no devices", {"error", enabled.error()},
               {"interface", *interface});
    }

    // The browse is asked for before the pass waits for the next restart signal: were it left to
    // the browse loop, a signal already waiting would shut the session down first, and a session
    // that is shut down refuses the browse.
    util::CancellationToken browse_finished;
    if (auto queue = start_device_browse(**session)) {
      const auto executor = co_await asio::this_coro::executor;
      asio::co_spawn(executor, browse_devices_task(std::move(*queue), state, interface_generation, browse_finished),
                     log::detached("mDNS browse"));
    } else {
      VLZ_ERROR(kTarget, "mDNS browser crashed", {"error", queue.error()});
      browse_finished.cancel();
    }
    follower.started(interface_generation);

    co_await restarts.recv();
    VLZ_INFO(kTarget, "mDNS browser stopping (restart signal received)", {"interface", *interface});
    if (const auto stopped = (*session)->shutdown(); !stopped) {
      VLZ_WARN(kTarget, "mDNS: shutdown signal failed", {"error", stopped.error()});
    }
    co_await browse_finished.cancelled();
  }
}

}  // namespace vlz::discovery
