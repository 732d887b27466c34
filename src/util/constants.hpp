#pragma once
// Fixed numbers and names that several subsystems share: the devices' UDP port and multicast
// group, the web server's port, the devices' DNS-SD service type and the desktop window's page
// scheme. Compile-time constants.
#include <cstdint>
#include <string_view>

namespace vlz {

// Devices send MONITORING to this port and receive CONTROL on it.
inline constexpr std::uint16_t kDevicePort = 1312;
inline constexpr std::string_view kMonitoringGroup = "239.42.13.12";
inline constexpr std::uint16_t kWebPort = 8080;
inline constexpr std::string_view kDeviceServiceType = "_veltran._udp.local.";

// The desktop window loads its pages from its own URL scheme, whose host is the scheme followed
// by ".localhost"; the web server admits requests from such pages.
inline constexpr std::string_view kPageScheme = "vlz";
inline constexpr std::string_view kPageHost = "vlz.localhost";

}  // namespace vlz
