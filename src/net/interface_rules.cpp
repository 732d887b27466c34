#include "net/interface_rules.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "log/log.hpp"

namespace vlz::net {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network";
// Longer hardware addresses are cut to their first bytes.
constexpr std::size_t kMaxHardwareBytes = 8;

// One interface of the host with the addresses that matter here: its IPv4 addresses in the
// host's order (IPv6 addresses never decide anything and are passed over).
struct HostInterface {
  std::string name;
  std::vector<std::array<std::uint8_t, 4>> ipv4;
  std::optional<std::string> mac;
  bool link_up = false;
};

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string hardware_address_text(const std::vector<std::uint8_t>& address) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string text;
  const std::size_t count = std::min(address.size(), kMaxHardwareBytes);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text.push_back(':');
    text.push_back(kHex[address[i] >> 4]);
    text.push_back(kHex[address[i] & 0x0f]);
  }
  return text;
}

std::string dotted_quad(const std::array<std::uint8_t, 4>& address) {
  std::string text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i != 0) text.push_back('.');
    text += std::to_string(address[i]);
  }
  return text;
}

// Groups the entries by interface name. The first entry that carries an address creates the
// interface, and only that entry may give it a hardware address; later entries of the name add
// their IPv4 addresses.
Result<std::vector<HostInterface>> group_by_name(const std::vector<RawAddressEntry>& entries) {
  using Kind = RawAddressEntry::Kind;
  std::vector<HostInterface> interfaces;
  std::unordered_map<std::string_view, std::size_t> index_by_name;
  for (const auto& entry : entries) {
    if (entry.kind == Kind::NoAddress || entry.kind == Kind::OtherFamily) continue;

    auto found = index_by_name.find(entry.name);
    if (found == index_by_name.end()) {
      if (!is_valid_utf8(entry.name)) return fail("interface name is not valid UTF-8");
      HostInterface created;
      created.name = entry.name;
      // Every entry of an interface carries the interface's flags.
      created.link_up = entry.link_up;
      if (entry.kind == Kind::LinkLayer)
        created.mac = hardware_address_text(entry.hardware_address);
      interfaces.push_back(std::move(created));
      found = index_by_name.emplace(entry.name, interfaces.size() - 1).first;
    }
    if (entry.kind == Kind::Ipv4) interfaces[found->second].ipv4.push_back(entry.ipv4);
  }
  return interfaces;
}

std::optional<InterfaceRecord> selectable_record(HostInterface&& host) {
  if (host.ipv4.empty()) return std::nullopt;
  for (const auto& address : host.ipv4) {
    if (address[0] == 127) return std::nullopt;
  }
  return InterfaceRecord{
      .name = std::move(host.name),
      .ip = dotted_quad(host.ipv4.front()),
      .mac = std::move(host.mac),
      .is_up = host.link_up,
      .is_loopback = false,
  };
}

std::vector<std::string> summaries(const std::vector<InterfaceRecord>& records) {
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const auto& record : records) {
    texts.push_back(record.name + "(" + record.ip.value_or("?") + ")");
  }
  return texts;
}

}  // namespace

std::vector<InterfaceRecord> interfaces_from_entries(
    const Result<std::vector<RawAddressEntry>>& entries) {
  if (!entries) {
    VLZ_ERROR(kTarget, "Failed to enumerate network interfaces", {"error", entries.error()});
    return {};
  }
  auto grouped = group_by_name(*entries);
  if (!grouped) {
    VLZ_ERROR(kTarget, "Failed to enumerate network interfaces", {"error", grouped.error()});
    return {};
  }
  VLZ_TRACE(kTarget, "Enumerating network interfaces", {"raw_count", grouped->size()});

  std::vector<InterfaceRecord> records;
  for (auto& host : *grouped) {
    if (auto record = selectable_record(std::move(host))) records.push_back(std::move(*record));
  }
  VLZ_TRACE(kTarget, "Available network interfaces", {"count", records.size()},
            {"interfaces", log::debug(summaries(records))});
  return records;
}

}  // namespace vlz::net
