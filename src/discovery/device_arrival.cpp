/*
 * Turns mDNS answers into changes of the device registry. ordered_ipv4_addresses ranks a service's
 * addresses. device_record_from_service builds the record the caller stores at the first of them.
 * apply_resolved_device hands that record to the registry, tagged with the browse's interface
 * generation. remove_discovered_device finds and removes the device of a removed service.
 */
#include "discovery/device_arrival.hpp"

#include <algorithm>

#include "log/log.hpp"
#include "protocol/instance_name.hpp"

namespace vlz::discovery {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::discovery";

bool is_link_local(const asio::ip::address_v4& address) {
  const auto bytes = address.to_bytes();
  return bytes[0] == 169 && bytes[1] == 254;
}

}  // namespace

std::vector<std::string> ordered_ipv4_addresses(const std::vector<asio::ip::address>& addresses) {
  std::vector<asio::ip::address_v4> ipv4;
  for (const auto& address : addresses) {
    if (address.is_v4()) ipv4.push_back(address.to_v4());
  }
  std::stable_sort(ipv4.begin(), ipv4.end(),
                   [](const auto& a, const auto& b) { return !is_link_local(a) && is_link_local(b); });
  std::vector<std::string> texts;
  texts.reserve(ipv4.size());
  for (const auto& address : ipv4) texts.push_back(address.to_string());
  return texts;
}

state::DeviceRecord device_record_from_service(const std::string& address, const std::string& full_name,
                                               std::uint16_t port, json::SysTime now) {
  auto parsed = protocol::parse_instance_name(full_name);
  state::DeviceRecord record;
  record.address = address;
  record.port = port;
  record.instance_name = full_name;
  record.device_name = std::move(parsed.instance_label);
  record.model = std::move(parsed.model);
  record.product_id = std::move(parsed.product);
  record.last_seen = now;
  // The channel list gets as many default-built entries as the parsed name's channel count.
  record.channels.resize(parsed.channels);
  return record;
}

asio::awaitable<void> apply_resolved_device(std::shared_ptr<state::AppState> state, state::DeviceRecord record,
                                            std::uint64_t interface_generation) {
  co_await state->upsert_device(std::move(record), state::UpsertOrigin::discovery(interface_generation));
}

void remove_discovered_device(state::AppState& state, const std::string& full_name,
                              const std::optional<std::string>& last_address) {
  std::optional<std::string> address;
  if (last_address) {
    // The remembered address counts only if the device there still has this full name, since
    // another service may have been registered there since.
    if (const auto device = state.get_device(*last_address); device && device->instance_name == full_name) {
      address = *last_address;
    }
  }
  if (!address) {
    // The registry may keep the service elsewhere (a link-local answer left it at its routable address).
    const auto devices = state.list_devices();
    const auto match = std::find_if(devices.begin(), devices.end(),
                                    [&](const state::DeviceRecord& d) { return d.instance_name == full_name; });
    // The first device with this name is taken. With none, the removal is only logged below.
    if (match != devices.end()) address = match->address;
  }
  if (!address) {
    VLZ_DEBUG(kTarget, "mDNS: service removed but device not found in state", {"instance", full_name});
    return;
  }
  VLZ_INFO(kTarget, "mDNS: removing device from state", {"address", *address}, {"instance", full_name});
  state.remove_device(*address);
}

}  // namespace vlz::discovery
