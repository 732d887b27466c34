#pragma once
// Fixed numbers and names that several subsystems share: the devices' UDP port and multicast
// group, the web server's port and the devices' DNS-SD service type. Compile-time constants.
#include <cstdint>
#include <string_view>

namespace vlz {

// Devices send MONITORING to this port and receive CONTROL on it.
inline constexpr std::uint16_t kDevicePort = 1312;
inline constexpr std::string_view kMonitoringGroup = "239.42.13.12";
inline constexpr std::uint16_t kWebPort = 8080;
inline constexpr std::string_view kDeviceServiceType = "_veltran._udp.local.";

}  // namespace vlz
