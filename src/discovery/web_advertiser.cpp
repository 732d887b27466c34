/*
 * Runs the web advertiser's endless loop. Each pass subscribes to restarts and reads the interface
 * generation and the active interface and IP. It then opens a session limited to that interface,
 * registers the web service record and reports the generation as started. When a restart arrives,
 * it withdraws the record and shuts the session down before the next pass. Each failure path also
 * reports the generation and then waits for a restart instead of retrying at once.
 */
#include "discovery/web_advertiser.hpp"

#include <string>

#include "log/log.hpp"

namespace vlz::discovery {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::discovery::advertise";

// "http://vl-zaderivezu.local:8080": the host name without its final dot.
std::string web_address(std::string_view host_name, std::uint16_t port) {
  if (host_name.ends_with('.')) host_name.remove_suffix(1);
  return "http://" + std::string(host_name) + ":" + std::to_string(port);
}

}  // namespace

asio::awaitable<void> run_mdns_advertiser(std::shared_ptr<state::AppState> state, std::shared_ptr<Mdns> mdns,
                                          std::uint16_t port) {
  // Joined once for the whole loop; every path of a pass calls started(generation) before it waits
  // for a restart.
  auto follower = state->restart_followers().join();
  for (;;) {
    // Subscribed before the interface is read, so a switch after the read still ends this pass;
    // the generation is read first, so a switch in between is never reported as followed.
    auto restarts = state->restarts().subscribe();
    const auto generation = state->interface_generation();
    const auto interface = state->get_active_interface();
    const auto ip = state->get_active_interface_ip();
    if (!interface || !ip) {
      VLZ_DEBUG(kTarget, "mDNS advertiser: no active interface, waiting…");
      follower.started(generation);
      co_await restarts.recv();
      continue;
    }

    auto session = mdns->start_session();
    if (!session) {
      VLZ_ERROR(kTarget, "mDNS advertiser: failed to create daemon", {"error", session.error()});
      follower.started(generation);
      co_await restarts.recv();
      continue;
    }
    // A refused interface is only logged; the pass still goes on to register.
    if (const auto enabled = (*session)->enable_interface(*interface); !enabled) {
      VLZ_WARN(kTarget, "mDNS advertiser: enable_interface failed — hostname may not resolve",
               {"error", enabled.error()}, {"interface", *interface});
    }

    const std::string address = ip->to_string();
    auto record = make_service_record(std::string(kWebServiceType), std::string(kWebInstanceName),
                                      std::string(kWebHostName), address, port, {});
    if (!record) {
      VLZ_ERROR(kTarget, "mDNS advertiser: failed to build the service record", {"error", record.error()});
      (void)(*session)->shutdown();
      follower.started(generation);
      co_await restarts.recv();
      continue;
    }
    if (const auto registered = (*session)->register_service(*record); !registered) {
      VLZ_ERROR(kTarget, "mDNS advertiser: register failed", {"error", registered.error()});
    } else {
      const std::string message = "mDNS advertiser: registered " + web_address(kWebHostName, port);
      VLZ_INFO(kTarget, message, {"hostname", kWebHostName}, {"ip", address}, {"port", port},
               {"interface", *interface});
    }
    follower.started(generation);

    // The registration stays up until a restart; the teardown then runs whether or not
    // register_service succeeded.
    co_await restarts.recv();
    VLZ_INFO(kTarget, "mDNS advertiser: restart signal, tearing down", {"interface", *interface});
    // record holds a value here, since the path with a failed record continued above.
    if (const auto withdrawn = (*session)->unregister_service(record->full_name()); !withdrawn) {
      VLZ_WARN(kTarget, "mDNS advertiser: unregister failed", {"error", withdrawn.error()});
    }
    if (const auto stopped = (*session)->shutdown(); !stopped) {
      VLZ_WARN(kTarget, "mDNS advertiser: shutdown failed", {"error", stopped.error()});
    }
  }
}

}  // namespace vlz::discovery
