/*
 * A table of texts checks parse_control_target. Each text either parses to an endpoint on port
 * 1312 that prints as given, or fails with the single syntax error message. Dotted IPv4 and
 * bracketed IPv6 are accepted. Host names, ports, leading zeros, stray spaces, embedded NULs, bare
 * IPv6 and bracketed IPv4 are rejected.
 */
#include "net/control_target.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vlz::net {
namespace {

struct TargetCase {
  std::string_view text;
  const char* expected;  // endpoint text, or nullptr when the text must not parse
};

// gtest uses this to name a failing case, so the output shows the input text rather than the
// struct's raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.text));
}

class ControlTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(ControlTarget, ParsesAddressOnTheDevicePort) {
  const auto& c = GetParam();
  const auto target = parse_control_target(c.text);
  if (c.expected == nullptr) {
    // The streamed message is built only when the assertion fails, that is when target holds a
    // value, so *target is read only then.
    ASSERT_FALSE(target.ok()) << "parsed as " << *target;
    EXPECT_EQ(target.error(), "invalid socket address syntax");
  } else {
    ASSERT_TRUE(target.ok()) << target.error();
    std::ostringstream text;
    text << *target;
    EXPECT_EQ(text.str(), c.expected);
    EXPECT_EQ(target->port(), 1312);
  }
}

using namespace std::string_view_literals;

// Cases written with the sv suffix keep the characters after an embedded \0, which a plain const
// char* would end at.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlTarget,
    testing::Values(TargetCase{"10.0.0.5", "10.0.0.5:1312"}, TargetCase{"0.0.0.0", "0.0.0.0:1312"},
                    TargetCase{"255.255.255.255", "255.255.255.255:1312"},
                    TargetCase{"[::1]", "[::1]:1312"},
                    TargetCase{"[fe80::1:2]", "[fe80::1:2]:1312"},
                    TargetCase{"[::ffff:10.0.0.5]", "[::ffff:10.0.0.5]:1312"},
                    TargetCase{"host.local", nullptr}, TargetCase{"10.0.0", nullptr},
                    TargetCase{"", nullptr}, TargetCase{"1.2.3.4:5", nullptr},
                    TargetCase{"10.0.0.256", nullptr}, TargetCase{"010.0.0.5", nullptr},
                    TargetCase{"10.0.0.5.6", nullptr}, TargetCase{" 10.0.0.5", nullptr},
                    TargetCase{"10.0.0.5 ", nullptr}, TargetCase{"10.0.0.5\0junk"sv, nullptr},
                    TargetCase{"::1", nullptr}, TargetCase{"[::1", nullptr},
                    TargetCase{"[10.0.0.5]", nullptr}, TargetCase{"[::1\0]"sv, nullptr}));

}  // namespace
}  // namespace vlz::net
