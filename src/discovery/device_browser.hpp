#pragma once
// The device browser: finds the devices by DNS-SD on the active interface. For every interface
// the user selects it starts an mDNS session limited to that interface, browses the devices'
// service type and applies what it learns to the registry; every restart signal ends the pass,
// and the next one starts on the interface that is active then.
#include <cstdint>
#include <memory>

#include "discovery/mdns.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::discovery {

// Never returns. The set-up hook's task body (with the process's one mDNS stack).
asio::awaitable<void> run_mdns_browser(std::shared_ptr<state::AppState> state, std::shared_ptr<Mdns> mdns);

// Asks the session to browse the devices' service type; a refusal is logged and returned.
Result<std::shared_ptr<MdnsEventQueue>> start_device_browse(MdnsSession& session);

// One pass's browse loop: applies the events of its browse one after another, in the order they
// came, until the queue closes. Every arrival is tagged with `interface_generation`, read when the
// pass started.
asio::awaitable<void> browse_devices(std::shared_ptr<MdnsEventQueue> queue, std::shared_ptr<state::AppState> state,
                                     std::uint64_t interface_generation);

}  // namespace vlz::discovery
