#pragma once
// What a resolved or removed device service does to the registry: the address a device is known
// by (routable IPv4 before link-local), the record a freshly resolved service yields, and the
// removal of the device whose full instance name a removed service carries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.hpp"
#include "state/device_record.hpp"
#include "util/asio.hpp"
#include "util/json_writer.hpp"

namespace vlz::discovery {

// The IPv4 addresses of the set as dotted quads, those outside 169.254/16 first; a stable order,
// so addresses of equal rank keep the set's order. IPv6 addresses are left out. Pure.
std::vector<std::string> ordered_ipv4_addresses(const std::vector<asio::ip::address>& addresses);

// The record of a newly resolved service: the name parsed into label, model and product, default
// channels for the product, never heard, seen at `now`. Pure apart from the parser's DEBUG event.
state::DeviceRecord device_record_from_service(const std::string& address, const std::string& full_name,
                                               std::uint16_t port, json::SysTime now);

// Hands the record to the registry for the interface generation its browse pass started on; a
// record of a pass that an interface switch has ended is dropped there.
asio::awaitable<void> apply_resolved_device(std::shared_ptr<state::AppState> state, state::DeviceRecord record,
                                            std::uint64_t interface_generation);

// Removes the registered device whose full instance name matches byte for byte, if any.
// `last_address`, where the browse last registered the service, is looked at first: a removal then
// costs one lookup instead of a copy of the whole registry, which a flood of removals would make
// quadratic.
void remove_discovered_device(state::AppState& state, const std::string& full_name,
                              const std::optional<std::string>& last_address);

}  // namespace vlz::discovery
