#pragma once
// Where a device's CONTROL packets go: its registry address text on the device port, read once
// when the device is registered. A pure function and a plain value; thread-safe.
#include <string>
#include <string_view>

#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::net {

// `address_text` followed by ":1312", read as a socket address: a dotted IPv4 address (four
// decimal numbers 0 to 255, no leading zeros) or an IPv6 address in brackets. Anything else,
// host names included, fails with "invalid socket address syntax".
Result<asio::ip::udp::endpoint> parse_control_target(std::string_view address_text);

// A device's address text with what parse_control_target made of it, kept for every packet.
class ControlTarget {
 public:
  explicit ControlTarget(std::string address_text);

  // The text as registered; log lines name the device by it.
  const std::string& address() const { return address_; }
  // The socket address, or why the text is none.
  const Result<asio::ip::udp::endpoint>& endpoint() const { return endpoint_; }
  // The socket address as log lines show it (10.0.0.5:1312); empty when the text is none.
  const std::string& text() const { return text_; }

  // Everything else follows from the address text.
  bool operator==(const ControlTarget& other) const { return address_ == other.address_; }

 private:
  std::string address_;
  Result<asio::ip::udp::endpoint> endpoint_;
  std::string text_;
};

}  // namespace vlz::net
