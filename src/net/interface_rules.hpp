#pragma once
// The rules that turn the host's per-address interface entries into the interfaces a user can
// choose: grouped by name, first IPv4 address, hardware address text, whether the link is up,
// loopback and address-less interfaces dropped. Pure apart from its log events; thread-safe.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/interface_record.hpp"
#include "util/result.hpp"

namespace vlz::net {

// One entry of the host's interface list (one getifaddrs node), reduced to what the rules use.
struct RawAddressEntry {
  enum class Kind : std::uint8_t { NoAddress, Ipv4, Ipv6, LinkLayer, OtherFamily };

  std::string name;  // raw bytes; not yet known to be UTF-8
  Kind kind = Kind::NoAddress;
  bool link_up = false;  // the interface is up and its link carries traffic (IFF_UP and IFF_RUNNING)
  std::array<std::uint8_t, 4> ipv4{};          // Kind::Ipv4, network order
  std::vector<std::uint8_t> hardware_address;  // Kind::LinkLayer, as long as the host says
};

// The selectable interfaces, in the order in which their names first appear among `entries`.
// `entries` is the host's answer, or the text of the error with which asking it failed.
// Logs TRACE "Enumerating network interfaces" and "Available network interfaces", or ERROR
// "Failed to enumerate network interfaces" (then the list is empty); an interface name that is
// not valid UTF-8 fails the whole enumeration.
std::vector<InterfaceRecord> interfaces_from_entries(
    const Result<std::vector<RawAddressEntry>>& entries);

}  // namespace vlz::net
