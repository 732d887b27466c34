/*
 * Validates DNS-SD service types and the parts of a service to announce. split_service_type checks
 * the "_name._proto.domain." shape. make_service_record reuses that check, then checks the
 * instance label's byte length and UTF-8, the host label in front of ".local.", and the dotted
 * IPv4 address.
 */
#include <algorithm>

#include "discovery/mdns.hpp"
#include "util/unicode.hpp"

namespace vlz::discovery {
namespace {

constexpr std::size_t kMaxLabel = 63;

bool is_service_label(std::string_view label) {
  // A '_' followed by 1 to 15 ASCII letters, digits or hyphens: "_http" passes, while "_" alone or
  // "_web_ui" fails.
  if (label.size() < 2 || label.size() > 16 || label.front() != '_') return false;
  return std::all_of(label.begin() + 1, label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool is_host_label(std::string_view label) {
  // 1 to 63 ASCII letters, digits or hyphens, with no hyphen at either end: "vl-zaderivezu"
  // passes, and "a.b" fails at its dot.
  if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

Result<ServiceTypeParts> split_service_type(const std::string& service_type) {
  // "_name._proto.domain." : two service labels, then a non-empty domain with the final dot.
  const auto invalid = [&] { return fail("invalid service type '" + service_type + "'"); };
  if (!service_type.ends_with('.')) return invalid();
  const auto first_dot = service_type.find('.');
  if (first_dot == std::string::npos) return invalid();
  const auto second_dot = service_type.find('.', first_dot + 1);
  if (second_dot == std::string::npos) return invalid();
  const std::string_view name(service_type.data(), first_dot);
  const std::string_view proto(service_type.data() + first_dot + 1, second_dot - first_dot - 1);
  if (!is_service_label(name) || (proto != "_tcp" && proto != "_udp")) return invalid();
  // Drops the final dot. For "_http._tcp.local.", second_dot is 10 and the size is 17, so the
  // domain is the 5 bytes from 11, "local"; the returned type is "_http._tcp".
  std::string domain = service_type.substr(second_dot + 1, service_type.size() - second_dot - 2);
  if (domain.empty()) return invalid();
  return ServiceTypeParts{service_type.substr(0, second_dot), std::move(domain)};
}

Result<ServiceRecord> make_service_record(const std::string& service_type, const std::string& instance_name,
                                          const std::string& host_name, const std::string& address, std::uint16_t port,
                                          std::vector<std::string> txt) {
  if (auto parts = split_service_type(service_type); !parts) return fail(parts.error());
  // The bound counts bytes, not characters, so a label of multi-byte UTF-8 characters reaches it
  // sooner.
  if (instance_name.empty() || instance_name.size() > kMaxLabel || !unicode::is_valid_utf8(instance_name)) {
    return fail("invalid instance name '" + instance_name + "'");
  }
  constexpr std::string_view kLocal = ".local.";
  // Only the single label in front of ".local." is checked: "vl-zaderivezu.local." checks
  // "vl-zaderivezu", and ".local." alone leaves an empty label that fails.
  if (!host_name.ends_with(kLocal) ||
      !is_host_label(std::string_view(host_name).substr(0, host_name.size() - kLocal.size()))) {
    return fail("invalid host name '" + host_name + "'");
  }
  boost::system::error_code ec;
  // The error_code overload turns a malformed address into a failed Result instead of an
  // exception.
  const auto ipv4 = asio::ip::make_address_v4(address, ec);
  if (ec) return fail("invalid IPv4 address '" + address + "'");
  return ServiceRecord{service_type, instance_name, host_name, ipv4, port, std::move(txt)};
}

}  // namespace vlz::discovery
