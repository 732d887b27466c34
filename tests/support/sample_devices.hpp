#pragma once
// Device records as tests hand them to the registry. Plain values; no threading concerns.
#include <cstdint>
#include <string>

#include "protocol/product.hpp"
#include "state/device_record.hpp"

namespace vlz::test {

// An eight-channel device as DNS-SD discovery registers it, before any MONITORING arrives.
inline state::DeviceRecord discovered_device(const std::string& address, const std::string& label = "MK8-0A1B2C") {
  state::DeviceRecord d;
  d.address = address;
  d.port = 1312;
  d.instance_name = label + "._veltran._udp.local.";
  d.device_name = label;
  d.model = "MK8";
  d.product_id = protocol::Product::named(protocol::Product::Kind::VlMk8p);
  d.channels.resize(8);
  return d;
}

// The same device with channel i in link group i, the layout its first datagram reports.
inline state::DeviceRecord discovered_unlinked_device(const std::string& address,
                                                      const std::string& label = "MK8-0A1B2C") {
  state::DeviceRecord d = discovered_device(address, label);
  for (std::size_t i = 0; i < d.channels.size(); ++i) d.channels[i].incfg.link_id = static_cast<std::uint8_t>(i);
  return d;
}

}  // namespace vlz::test
