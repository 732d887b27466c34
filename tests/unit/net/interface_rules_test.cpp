/*
 * Tests interfaces_from_entries, which turns the host's raw address entries into InterfaceRecords,
 * and the log events it emits. Small factory helpers build a table of cases that pins each
 * selection rule. Loopback and IPv6-only interfaces drop out, the first IPv4 address wins, and
 * hardware addresses become colon-separated hex. Further tests capture the log to check the trace
 * counts, the single error event when a name is not valid UTF-8, and how a host error result is
 * passed through.
 */
#include "net/interface_rules.hpp"

#include <gtest/gtest.h>

#include "log/log.hpp"

namespace vlz::net {
namespace {

using Kind = RawAddressEntry::Kind;

// Every helper starts with link_up true, so a case describes interfaces that are up unless it
// wraps them in link_down.
RawAddressEntry entry(std::string name, Kind kind) {
  RawAddressEntry e;
  e.name = std::move(name);
  e.kind = kind;
  e.link_up = true;
  return e;
}
template <class... Entries>
std::vector<RawAddressEntry> link_down(Entries... entries) {
  // A variadic pack lets one case mark any number of entries down inside its braced entry list.
  std::vector<RawAddressEntry> down{std::move(entries)...};
  for (auto& e : down) e.link_up = false;
  return down;
}
RawAddressEntry ipv4(std::string name, std::array<std::uint8_t, 4> address) {
  auto e = entry(std::move(name), Kind::Ipv4);
  e.ipv4 = address;
  return e;
}
RawAddressEntry ipv6(std::string name) { return entry(std::move(name), Kind::Ipv6); }
RawAddressEntry link(std::string name, std::vector<std::uint8_t> hardware_address) {
  auto e = entry(std::move(name), Kind::LinkLayer);
  e.hardware_address = std::move(hardware_address);
  return e;
}
RawAddressEntry no_address(std::string name) { return entry(std::move(name), Kind::NoAddress); }
RawAddressEntry other_family(std::string name) { return entry(std::move(name), Kind::OtherFamily); }

// Expected records here all have is_up true and is_loopback false, and always an ip, since no case
// keeps an interface without IPv4.
InterfaceRecord record(std::string name, std::string ip, std::optional<std::string> mac) {
  return {.name = std::move(name),
          .ip = std::move(ip),
          .mac = std::move(mac),
          .is_up = true,
          .is_loopback = false};
}

// Expected as the text 00:1a:2b:3c:4d:5e: lowercase hex, two digits per byte, separated by colons.
const std::vector<std::uint8_t> kMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

struct RulesCase {
  const char* label;
  std::vector<RawAddressEntry> entries;
  std::vector<InterfaceRecord> expected;
};

void PrintTo(const RulesCase& c, std::ostream* os) { *os << c.label; }

class InterfaceRules : public testing::TestWithParam<RulesCase> {};

TEST_P(InterfaceRules, SelectsTheUsableInterfaces) {
  const auto& c = GetParam();
  // Whole vectors are compared, so order, count and every field must match. The mac comes only
  // from a link-layer entry seen before the IPv4 one: ipv4 then link gives null. A ten-byte
  // hardware address keeps its first eight bytes. A second address in 127/8 drops eth0 even though
  // its first IPv4 address is routable.
  EXPECT_EQ(interfaces_from_entries(c.entries), c.expected);
}

// getifaddrs lists every link-layer entry first, then IPv4, then IPv6; most cases follow that.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceRules,
    testing::Values(
        RulesCase{"empty_host", {}, {}},
        RulesCase{"loopback_only",
                  {link("lo", {0, 0, 0, 0, 0, 0}), ipv4("lo", {127, 0, 0, 1}), ipv6("lo")},
                  {}},
        RulesCase{"lan_beside_loopback",
                  {link("lo", {0, 0, 0, 0, 0, 0}), link("eth0", kMac), ipv4("lo", {127, 0, 0, 1}),
                   ipv4("eth0", {192, 168, 1, 20}), ipv6("lo"), ipv6("eth0")},
                  {record("eth0", "192.168.1.20", "00:1a:2b:3c:4d:5e")}},
        RulesCase{"ipv6_only_dropped", {link("eth0", kMac), ipv6("eth0")}, {}},
        RulesCase{"link_layer_only_dropped", {link("eth0", kMac)}, {}},
        RulesCase{
            "two_ipv4_first_wins",
            {link("eth0", kMac), ipv4("eth0", {10, 0, 0, 7}), ipv4("eth0", {192, 168, 1, 20})},
            {record("eth0", "10.0.0.7", "00:1a:2b:3c:4d:5e")}},
        RulesCase{"ipv6_before_ipv4_passed_over",
                  {ipv6("eth0"), ipv4("eth0", {10, 0, 0, 7})},
                  {record("eth0", "10.0.0.7", std::nullopt)}},
        RulesCase{
            "second_loopback_address_drops_interface",
            {link("eth0", kMac), ipv4("eth0", {192, 168, 1, 20}), ipv4("eth0", {127, 0, 0, 2})},
            {}},
        RulesCase{"zero_length_mac_is_empty_text",
                  {link("tun0", {}), ipv4("tun0", {10, 8, 0, 1})},
                  {record("tun0", "10.8.0.1", "")}},
        RulesCase{"no_link_layer_entry_first_gives_null_mac",
                  {ipv4("wg0", {10, 9, 0, 1}), link("wg0", kMac)},
                  {record("wg0", "10.9.0.1", std::nullopt)}},
        RulesCase{
            "later_link_layer_entry_dropped",
            {link("eth0", kMac), link("eth0", {1, 2, 3, 4, 5, 6}), ipv4("eth0", {10, 0, 0, 2})},
            {record("eth0", "10.0.0.2", "00:1a:2b:3c:4d:5e")}},
        RulesCase{"entries_without_address_or_of_other_family_skipped",
                  {no_address("eth0"), other_family("eth0"), link("eth0", kMac),
                   ipv4("eth0", {10, 0, 0, 2})},
                  {record("eth0", "10.0.0.2", "00:1a:2b:3c:4d:5e")}},
        RulesCase{"long_hardware_address_cut_to_eight_bytes",
                  {link("ib0", {0x80, 0, 0x02, 0x08, 0xfe, 0x80, 0, 0, 0xff, 0xee}),
                   ipv4("ib0", {10, 1, 0, 1})},
                  {record("ib0", "10.1.0.1", "80:00:02:08:fe:80:00:00")}},
        RulesCase{"dotted_quad_without_leading_zeros",
                  {ipv4("eth0", {0, 255, 8, 100})},
                  {record("eth0", "0.255.8.100", std::nullopt)}},
        RulesCase{"link_down_still_listed_as_down",
                  link_down(link("eth0", kMac), ipv4("eth0", {10, 0, 0, 2})),
                  {{.name = "eth0", .ip = "10.0.0.2", .mac = "00:1a:2b:3c:4d:5e", .is_up = false,
                    .is_loopback = false}}},
        RulesCase{"host_order_kept",
                  {link("eth1", kMac), link("eth0", kMac), ipv4("eth0", {10, 0, 0, 1}),
                   ipv4("eth1", {10, 0, 1, 1})},
                  {record("eth1", "10.0.1.1", "00:1a:2b:3c:4d:5e"),
                   record("eth0", "10.0.0.1", "00:1a:2b:3c:4d:5e")}}),
    [](const testing::TestParamInfo<RulesCase>& param_info) {
      // The label becomes the test name suffix, so labels must stay unique and use only letters,
      // digits and underscores.
      return std::string(param_info.param.label);
    });

TEST(InterfaceRulesEvents, ReportsTheRawCountAndTheKeptInterfaces) {
  log::ScopedCapture capture;
  // raw_count comes out 3 for these six entries, one for each distinct name: lo, eth0 and v6only.
  // Only eth0 is kept, since lo is loopback and v6only has no IPv4.
  const auto records = interfaces_from_entries(std::vector<RawAddressEntry>{
      link("lo", {0, 0, 0, 0, 0, 0}), link("eth0", kMac), ipv4("lo", {127, 0, 0, 1}),
      ipv4("eth0", {192, 168, 1, 20}), ipv6("eth0"), ipv6("v6only")});
  ASSERT_EQ(records.size(), 1u);

  const auto enumerating = capture.with_message("Enumerating network interfaces");
  ASSERT_EQ(enumerating.size(), 1u);
  EXPECT_EQ(enumerating[0].level, log::Level::Trace);
  EXPECT_EQ(enumerating[0].target, "vl_zaderivezu::network");
  EXPECT_EQ(enumerating[0].field("raw_count"), "3");

  const auto available = capture.with_message("Available network interfaces");
  ASSERT_EQ(available.size(), 1u);
  EXPECT_EQ(available[0].level, log::Level::Trace);
  EXPECT_EQ(available[0].target, "vl_zaderivezu::network");
  EXPECT_EQ(available[0].field("count"), "1");
  // Each kept interface is listed as name(ip) inside a bracketed, quoted list.
  EXPECT_EQ(available[0].field("interfaces"), R"x(["eth0(192.168.1.20)"])x");
  EXPECT_TRUE(capture.with_message("Failed to enumerate network interfaces").empty());
}

TEST(InterfaceRulesEvents, NameThatIsNotUtf8FailsTheWholeEnumeration) {
  log::ScopedCapture capture;
  const auto records = interfaces_from_entries(std::vector<RawAddressEntry>{
      link("eth0", kMac), ipv4("eth0", {192, 168, 1, 20}), ipv4("bad\xff\xfe", {10, 0, 0, 1})});
  EXPECT_TRUE(records.empty());

  // Exactly one event: no trace event is logged alongside the error.
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Error);
  EXPECT_EQ(events[0].target, "vl_zaderivezu::network");
  EXPECT_EQ(events[0].message, "Failed to enumerate network interfaces");
  EXPECT_TRUE(events[0].field("error").has_value());
}

TEST(InterfaceRulesEvents, EncodedSurrogateInANameIsNotUtf8) {
  log::ScopedCapture capture;
  // The bytes ED A0 80 have UTF-8's three-byte shape but encode a surrogate, which UTF-8 forbids.
  EXPECT_TRUE(
      interfaces_from_entries(std::vector<RawAddressEntry>{ipv4("x\xed\xa0\x80", {10, 0, 0, 1})})
          .empty());
  EXPECT_EQ(capture.with_message("Failed to enumerate network interfaces").size(), 1u);
}

TEST(InterfaceRulesEvents, HostErrorIsLoggedWithItsText) {
  log::ScopedCapture capture;
  // A failed host Result yields an empty list, and its error text is logged unchanged as the error
  // field.
  const Result<std::vector<RawAddressEntry>> failed = fail("Cannot allocate memory");
  EXPECT_TRUE(interfaces_from_entries(failed).empty());

  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Error);
  EXPECT_EQ(events[0].message, "Failed to enumerate network interfaces");
  EXPECT_EQ(events[0].field("error"), "Cannot allocate memory");
}

TEST(InterfaceRulesEvents, NonAsciiUtf8NameIsKept) {
  // Multi-byte UTF-8 sequences that are valid pass, and the name is kept byte for byte.
  const auto records = interfaces_from_entries(
      std::vector<RawAddressEntry>{ipv4("br-\xc3\xa9t\xc3\xa9", {10, 0, 0, 1})});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "br-\xc3\xa9t\xc3\xa9");
}

}  // namespace
}  // namespace vlz::net
