// The cross-origin rule as a pure function: every case of the rule's table, the names a Host may
// give this machine, and the bytes that make a header unusable.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http/origin_check.hpp"
#include "util/constants.hpp"

namespace vlz::http {
namespace {

using std::nullopt;

// One row of the rule's table: the Origin and Host header values, where nullopt means the header
// is absent rather than empty, the verdict expected, and a label whose leading number names the
// step of the rule the row exercises; SCOPED_TRACE shows the label when a row fails.
struct OriginCase {
  std::optional<std::string> origin;
  std::optional<std::string> host;
  OriginVerdict verdict;
  const char* why;
};

constexpr auto Pass = OriginVerdict::Pass;
constexpr auto Reject = OriginVerdict::Reject;

// The machine every case runs on.
constexpr std::string_view kMachine = "MyPC";

// Built from the shared constants, so these rows follow kPageScheme and kPageHost if they change;
// their rows carry no Host, and a missing Host is rejected by the authority comparison ("8: no
// Host"), so they can pass only through the earlier steps.
const std::string kPageSchemeOrigin = std::string(kPageScheme) + "://localhost";
const std::string kPageHostOrigin = "https://" + std::string(kPageHost);

const OriginCase kCases[] = {
    {nullopt, "192.168.1.20:8080", Pass, "1: no Origin"},
    {nullopt, nullopt, Pass, "1: no Origin, no Host"},
    {std::string("http://evil\x01.example"), "192.168.1.20:8080", Pass, "1: a byte 0x01 makes it no Origin"},
    {std::string("http://evil\x80.example"), "192.168.1.20:8080", Pass, "1: a byte 0x80 makes it no Origin"},
    {"null", "192.168.1.20:8080", Reject, "2: no scheme separator"},
    {kPageSchemeOrigin, nullopt, Pass, "5: the page scheme"},
    {"http://localhost:5173", "192.168.1.20:8080", Pass, "6: localhost, any port"},
    {"http://LocalHost", nullopt, Pass, "6: localhost, ASCII case ignored"},
    {"http://127.0.0.1:3000", nullopt, Pass, "6: 127.0.0.1, any port"},
    {kPageHostOrigin, nullopt, Pass, "7: the page host"},
    {"http://192.168.1.20:8080", "192.168.1.20:8080", Pass, "8: same authority"},
    {"http://192.168.1.20:8080/x/y", "192.168.1.20:8080", Pass, "8: the path plays no part"},
    {"http://192.168.1.20:8080", "192.168.1.20", Reject, "8: lengths differ"},
    {"http://192.168.1.20", "192.168.1.20:80", Reject, "8: default port not implied"},
    {"http://192.168.1.99:8080", "192.168.1.20:8080", Reject, "8: another host"},
    {"http://192.168.1.20:8080", nullopt, Reject, "8: no Host"},
    {"http://localhost.lan", "192.168.1.20:8080", Reject, "8: not exactly localhost"},
    {"http://127.0.0.2", "192.168.1.20:8080", Reject, "8: not exactly 127.0.0.1"},
    {"http://[::1]:8080", "[::1]:8080", Pass, "8: bracketed host, same authority"},
    {"http://[::1]:8080", "localhost:8080", Reject, "8: bracketed host is never localhost"},
    {"http://", "", Pass, "8: empty authority equals empty Host"},
    {"ftp://localhost", nullopt, Pass, "6: the scheme plays no part"},
    {"http://MyPC:8080", "mypc:8080", Pass, "8: ASCII case ignored against Host"},
    // Beyond the table: what each step must not over-reach.
    {std::string(kPageScheme) + "s://192.168.1.99", "192.168.1.20:8080", Reject, "5: the scheme must match whole"},
    {"VLZ://192.168.1.99", "192.168.1.20:8080", Reject, "5: the scheme's case counts"},
    {"http://127.0.0.1.evil.example", "192.168.1.20:8080", Reject, "6: 127.0.0.1 as a prefix only"},
    {"http://localhost@evil.example", "192.168.1.20:8080", Reject, "6: the host runs to the first ':'"},
    {"http://[::1", "[::1", Pass, "4: an unclosed bracket takes the whole authority"},
    {"http://192.168.1.20:8080", std::string("192.168.1.20:8080\x7f"), Reject, "8: a Host that is not text"},
    {"http://x\tY.local", "x\ty.local", Pass, "a tab is text"},
    {"http://192.168.1.20:8080", "192.168.1.20:8080/", Reject, "8: the Host is compared whole"},
    // A page whose name was pointed at this machine names itself in both headers.
    {"http://evil.example:8080", "evil.example:8080", Reject, "8: a name of another machine"},
    {"http://EVIL.example", "evil.example", Reject, "8: a name of another machine, without a port"},
    {"http://x\tY", "x\ty", Reject, "8: a name of another machine, with a tab"},
    {"http://localhost.evil.example", "localhost.evil.example", Reject, "8: localhost as a first label only"},
    {"http://evil.local.example:8080", "evil.local.example:8080", Reject, "8: .local inside the name only"},
    {"http://evil.localhost.example", "evil.localhost.example", Reject, "8: .localhost inside the name only"},
    {"http://mypcs.lan:8080", "mypcs.lan:8080", Reject, "8: the machine's name as a prefix only"},
    {"http://my.pc:8080", "my.pc:8080", Reject, "8: the machine's name split by a dot"},
    {"http://1.2.3.4.evil.example", "1.2.3.4.evil.example", Reject, "8: an address as a prefix only"},
    {"http://192.168.1.256:8080", "192.168.1.256:8080", Reject, "8: a part above 255 makes a name"},
    {"http://192.168.1:8080", "192.168.1:8080", Reject, "8: three parts make a name"},
    {"http://1234.1.1.1", "1234.1.1.1", Reject, "8: four digits make a name"},
    {"http://192.168.1.20.:8080", "192.168.1.20.:8080", Reject, "8: a final dot makes a name"},
    {"http://-1.2.3.4", "-1.2.3.4", Reject, "8: a sign makes a name"},
    // This machine's names, as a browser on the LAN or on the machine itself reaches it.
    {"http://255.255.255.255:8080", "255.255.255.255:8080", Pass, "8: an IPv4 literal"},
    {"http://0.0.0.0:8080", "0.0.0.0:8080", Pass, "8: an IPv4 literal of zeros"},
    {"http://[fe80::1]:8080", "[FE80::1]:8080", Pass, "8: an IPv6 literal"},
    {"http://localhost:8080", "LOCALHOST:8080", Pass, "6: localhost in the Origin"},
    {"http://app.localhost:8080", "app.LocalHost:8080", Pass, "8: a name under .localhost"},
    {"http://vl-zaderivezu.local:8080", "vl-zaderivezu.local:8080", Pass, "8: the advertised .local name"},
    {"http://Studio.LOCAL", "studio.local", Pass, "8: any .local name, ASCII case ignored"},
    {"http://mypc:8080", "MYPC:8080", Pass, "8: the machine's own name"},
    {"http://mypc.lan:8080", "mypc.lan:8080", Pass, "8: the machine's own name under a domain"},
    {"http://mypc.:8080", "mypc.:8080", Pass, "8: the machine's own name with a final dot"},
    {"http://evil.example:8080", "mypc:8080", Reject, "8: an own Host does not excuse another authority"},
};

// Every row runs against kMachine, so "mypc" counts as this machine's own name and "mypcs" or
// "my.pc" do not.
TEST(OriginCheck, FollowsEveryRuleOfTheTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    // The views point into kCases, which outlives the call; nullopt stays nullopt, so an absent
    // header is never turned into an empty one.
    const auto origin = c.origin ? std::optional<std::string_view>(*c.origin) : nullopt;
    const auto host = c.host ? std::optional<std::string_view>(*c.host) : nullopt;
    // judge_origin takes the two optional header views and the machine name and returns the
    // verdict, with no server in between.
    EXPECT_EQ(judge_origin(origin, host, kMachine), c.verdict);
  }
}

// The machine's name counts by its first label, and an unknown name excuses nothing.
TEST(OriginCheck, TheMachineNameCountsByItsFirstLabel) {
  // One row: the machine's name, the Host sent, and whether that Host should count as this
  // machine.
  struct Case {
    std::string_view machine;
    std::string_view host;
    bool own;
  };
  // "mypc.corp.example" counts by its first label "mypc", so Host "MYPC:8080" passes with ASCII
  // case ignored and the port left aside, while "corp", a later label, is rejected. An empty
  // machine name, or ".", lets neither "evil.example" nor ".evil" through. The empty Host passes
  // just as the main table's empty-authority row does.
  const Case cases[] = {
      {"MyPC", "mypc", true},
      {"mypc.corp.example", "MYPC:8080", true},
      {"mypc.corp.example", "mypc.corp.example", true},
      {"mypc.corp.example", "corp", false},
      {"", "evil.example", false},
      {"", ".evil", false},
      {".", ".evil", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " / " + std::string(c.host));
    // The Origin is built from the Host, so the authorities always match and the verdict rests
    // only on whether the Host names this machine.
    const std::string origin = "http://" + std::string(c.host);
    EXPECT_EQ(judge_origin(origin, c.host, c.machine), c.own ? Pass : Reject);
  }
}

// Text is a tab or a printable ASCII byte; the empty string counts as text.
TEST(OriginCheck, HeaderTextIsTabAndPrintableAscii) {
  EXPECT_TRUE(is_header_text(""));
  EXPECT_TRUE(is_header_text("a\tb ~"));
  // Each byte is appended after "ab", so one bad final byte is enough to fail. The list covers
  // NUL, LF, CR, the last control byte 31, DEL and both ends of the high range.
  for (const int byte : {0, 1, 10, 13, 31, 127, 128, 255}) {
    SCOPED_TRACE(byte);
    EXPECT_FALSE(is_header_text(std::string("ab") + static_cast<char>(byte)));
  }
}

}  // namespace
}  // namespace vlz::http
