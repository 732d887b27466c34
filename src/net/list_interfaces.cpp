/*
 * Reads the host's interface list with getifaddrs and reduces each node to a RawAddressEntry. The
 * whole list, or the error text, goes to interfaces_from_entries, which applies the selection
 * rules. Nothing is cached: each list_interfaces call walks the host's list afresh and frees it
 * before it returns.
 */
#include "net/list_interfaces.hpp"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "net/interface_rules.hpp"

namespace vlz::net {
namespace {

struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

RawAddressEntry entry_from(const ifaddrs& node) {
  using Kind = RawAddressEntry::Kind;
  RawAddressEntry entry;
  entry.name = node.ifa_name;
  // Up but without a carrier (a cable pulled, a peer gone) is down for whoever uses the link.
  entry.link_up = (node.ifa_flags & IFF_UP) != 0 && (node.ifa_flags & IFF_RUNNING) != 0;
  // A node without an address still carries its interface's name and flags, so it is kept as
  // Kind::NoAddress.
  if (node.ifa_addr == nullptr) return entry;

  switch (node.ifa_addr->sa_family) {
    case AF_INET: {
      entry.kind = Kind::Ipv4;
      const auto* in = reinterpret_cast<const sockaddr_in*>(node.ifa_addr);
      // The four bytes are copied as they lie in sin_addr, so ipv4 stays in network order.
      std::memcpy(entry.ipv4.data(), &in->sin_addr, entry.ipv4.size());
      break;
    }
    case AF_INET6:
      entry.kind = Kind::Ipv6;
      break;
    case AF_PACKET: {
      entry.kind = Kind::LinkLayer;
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(node.ifa_addr);
      // sll_halen is clamped to the size of the sll_addr array, so no reported length can read
      // past it; an Ethernet address gives 6.
      const std::size_t length = std::min<std::size_t>(ll->sll_halen, sizeof ll->sll_addr);
      entry.hardware_address.assign(ll->sll_addr, ll->sll_addr + length);
      break;
    }
    default:
      entry.kind = Kind::OtherFamily;
      break;
  }
  return entry;
}

Result<std::vector<RawAddressEntry>> read_host_entries() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) {
    return fail(std::error_code(errno, std::system_category()).message());
  }
  // Owned from here on, so the list is freed on every exit, including an exception thrown by
  // push_back.
  const std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);
  std::vector<RawAddressEntry> entries;
  for (const ifaddrs* node = list.get(); node != nullptr; node = node->ifa_next) {
    entries.push_back(entry_from(*node));
  }
  return entries;
}

}  // namespace

std::vector<InterfaceRecord> list_interfaces() {
  return interfaces_from_entries(read_host_entries());
}

}  // namespace vlz::net
