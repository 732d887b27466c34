#include "net/list_interfaces.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vlz::net {
namespace {

bool holds_loopback_address(const InterfaceRecord& record) {
  return record.ip && record.ip->starts_with("127.");
}

TEST(ListInterfaces, HostListHasOnlySelectableInterfaces) {
  for (const auto& record : list_interfaces()) {
    SCOPED_TRACE(record.name);
    EXPECT_NE(record.name, "lo");
    ASSERT_TRUE(record.ip.has_value());
    EXPECT_FALSE(holds_loopback_address(record));
    EXPECT_FALSE(record.is_loopback);
  }
}

// Runs `body` on a thread of its own inside a fresh network namespace, which dies with the
// thread. Returns false when the host does not let this process create one (no CAP_SYS_ADMIN).
template <class Body>
bool in_private_network_namespace(Body body) {
  bool entered = false;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) return;
    entered = true;
    body();
  }).join();
  return entered;
}

bool run(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// Made with iproute2 inside the namespace: lo brought up; a veth end that stays down but holds
// an address; a veth pair up at both ends, whose link carries traffic; a veth end with a second
// address in 127/8; a bridge with IPv6 only; a bridge with two IPv4 addresses; a tun device that
// no process holds, so without a carrier, for which the host reports a link-layer entry without
// an address.
TEST(ListInterfaces, AppliesTheRulesToTheHostsRealAnswer) {
  std::vector<InterfaceRecord> records;
  bool configured = false;
  const bool entered = in_private_network_namespace([&] {
    configured =
        run("ip link set lo up") && run("ip link add vlzdown type veth peer name vlzdownpeer") &&
        run("ip addr add 10.77.0.1/24 dev vlzdown") &&
        run("ip link add vlzlive type veth peer name vlzlivepeer") && run("ip link set vlzlivepeer up") &&
        run("ip link set vlzlive up") && run("ip addr add 10.77.4.1/24 dev vlzlive") &&
        run("ip link add vlzmixed type veth peer name vlzmixedpeer") &&
        run("ip link set vlzmixed up") && run("ip addr add 10.77.1.1/24 dev vlzmixed") &&
        run("ip addr add 127.0.0.2/8 dev vlzmixed") && run("ip link add vlzv6 type bridge") &&
        run("ip link set vlzv6 up") && run("ip -6 addr add fd00:77::1/64 dev vlzv6 nodad") &&
        run("ip link add vlztwo type bridge") && run("ip link set vlztwo up") &&
        run("ip addr add 10.77.2.1/24 dev vlztwo") && run("ip addr add 10.77.2.2/24 dev vlztwo") &&
        run("ip tuntap add vlztun mode tun") && run("ip addr add 10.77.3.1/24 dev vlztun");
    // The kernel takes up to a second to report a new carrier in the flags.
    const auto live = [](const InterfaceRecord& r) { return r.name == "vlzlive" && r.is_up; };
    for (int look = 0; look < 30; ++look) {
      records = list_interfaces();
      if (std::any_of(records.begin(), records.end(), live)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  if (!entered || !configured)
    GTEST_SKIP() << "needs root and iproute2 to build a network namespace";

  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(records.size(), 4u);

  EXPECT_EQ(records[0].name, "vlzdown");
  EXPECT_EQ(records[0].ip, "10.77.0.1");
  EXPECT_FALSE(records[0].is_up);
  EXPECT_FALSE(records[0].is_loopback);
  ASSERT_TRUE(records[0].mac.has_value());
  EXPECT_EQ(records[0].mac->size(), 17u);
  EXPECT_EQ(records[0].mac->find_first_not_of("0123456789abcdef:"), std::string::npos);

  EXPECT_EQ(records[1].name, "vlzlive");
  EXPECT_EQ(records[1].ip, "10.77.4.1");
  EXPECT_TRUE(records[1].is_up);

  EXPECT_EQ(records[2].name, "vlztun");
  EXPECT_EQ(records[2].ip, "10.77.3.1");
  EXPECT_EQ(records[2].mac, std::nullopt);
  EXPECT_FALSE(records[2].is_up);

  EXPECT_EQ(records[3].name, "vlztwo");
  EXPECT_EQ(records[3].ip, "10.77.2.1");
}

}  // namespace
}  // namespace vlz::net
