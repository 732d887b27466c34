// The cross-origin rule as a pure function: every case of the rule's table, and the bytes that
// make a header unusable.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/constants.hpp"
#include "web/origin_check.hpp"

namespace vlz::web {
namespace {

using std::nullopt;

// One row: the raw Origin and Host header values, nullopt when a header is absent, the verdict
// judge_origin must return, and a label for the failure trace whose leading number names the step
// of the rule the row exercises.
struct OriginCase {
  std::optional<std::string> origin;
  std::optional<std::string> host;
  OriginVerdict verdict;
  const char* why;
};

// Aliases that keep each row of kCases short.
constexpr auto Pass = OriginVerdict::Pass;
constexpr auto Reject = OriginVerdict::Reject;

// Built from the constants rather than written out, so the step 5 and step 7 rows follow
// kPageScheme and kPageHost: the first joins the page scheme to a localhost authority, the second
// puts the page host behind https.
const std::string kPageSchemeOrigin = std::string(kPageScheme) + "://localhost";
const std::string kPageHostOrigin = "https://" + std::string(kPageHost);

// Rows show that an Origin holding a control or non-ASCII byte is treated as absent and passes,
// while a Host holding one rejects; that a bracketed authority is compared whole, so [::1] never
// counts as localhost; and that the comparison with Host is exact apart from ASCII case, with no
// default port added and no path or trailing slash dropped.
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
    {"http://x\tY", "x\ty", Pass, "a tab is text"},
    {"http://192.168.1.20:8080", "192.168.1.20:8080/", Reject, "8: the Host is compared whole"},
};

TEST(OriginCheck, FollowsEveryRuleOfTheTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    // The views point into kCases, a namespace-scope array, so they stay valid through the call.
    const auto origin = c.origin ? std::optional<std::string_view>(*c.origin) : nullopt;
    const auto host = c.host ? std::optional<std::string_view>(*c.host) : nullopt;
    EXPECT_EQ(judge_origin(origin, host), c.verdict);
  }
}

TEST(OriginCheck, HeaderTextIsTabAndPrintableAscii) {
  EXPECT_TRUE(is_header_text(""));
  EXPECT_TRUE(is_header_text("a\tb ~"));
  // The bad byte comes after two good characters, so each check shows that one byte makes the
  // whole string fail; 128 and 255 keep their bit pattern when cast to char.
  for (const int byte : {0, 1, 10, 13, 31, 127, 128, 255}) {
    SCOPED_TRACE(byte);
    EXPECT_FALSE(is_header_text(std::string("ab") + static_cast<char>(byte)));
  }
}

}  // namespace
}  // namespace vlz::web
