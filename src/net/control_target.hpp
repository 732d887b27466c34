#pragma once
// Where a device's CONTROL packets go: its registry address text on the device port.
// Pure function; thread-safe.
#include <string>
#include <string_view>

#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::net {

// `address_text` followed by ":1312", read as a socket address: a dotted IPv4 address (four
// decimal numbers 0 to 255, no leading zeros) or an IPv6 address in brackets. Anything else,
// host names included, fails with "invalid socket address syntax".
Result<asio::ip::udp::endpoint> parse_control_target(std::string_view address_text);

}  // namespace vlz::net
