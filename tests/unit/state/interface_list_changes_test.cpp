/*
 * Checks that state::InterfaceListChanges reports the host's interface list only when it differs
 * from the last one it saw, with order not counting as a difference, and that the state publishes
 * such a change as an InterfaceList event. The first list it sees is kept as the starting point
 * and is not reported.
 */
#include "state/interface_list_changes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "state_harness.hpp"

namespace vlz::test {
namespace {

using List = std::vector<net::InterfaceRecord>;

// Takes the record by value and returns the copy marked down, leaving the caller's record as it
// was.
net::InterfaceRecord down(net::InterfaceRecord record) {
  record.is_up = false;
  return record;
}

TEST(InterfaceListChanges, AnnouncesAListOnlyWhenItDiffersFromTheLastOne) {
  const auto eth0 = iface("eth0", "10.0.0.1");
  const auto eth1 = iface("eth1", "10.0.1.1");
  struct Look {
    List host;
    std::optional<List> announced;
  };
  const std::vector<Look> looks = {
      {{eth0, eth1}, std::nullopt},              // the first: clients were greeted with it
      {{eth0, eth1}, std::nullopt},              // nothing new
      {{eth1, eth0}, std::nullopt},              // the same interfaces in another order
      {{down(eth0), eth1}, List{down(eth0), eth1}},  // a link went down
      {{eth1, down(eth0)}, std::nullopt},
      {{eth0, eth1}, List{eth0, eth1}},          // and came up
      {{eth0}, List{eth0}},                      // an interface went away
      {{eth0, iface("eth1", "10.0.1.2")}, List{eth0, iface("eth1", "10.0.1.2")}},  // came back, new address
  };
  // One object across all looks, so each look is compared with the one before it.
  state::InterfaceListChanges changes;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(i);
    // The first look gives std::nullopt; after that a list is returned only when it differs from
    // the previous look.
    EXPECT_EQ(changes.changed(looks[i].host), looks[i].announced);
  }
}

TEST(InterfaceListChanges, TheStatePublishesTheChangedList) {
  StateHarness h;
  h.interfaces = {iface("eth0", "10.0.0.1")};
  EventLog events(*h.events);
  // The first call only takes note of the list and publishes nothing.
  h.state->announce_interface_changes();
  EXPECT_TRUE(events.take().empty());
  h.interfaces = {down(iface("eth0", "10.0.0.1"))};
  h.state->announce_interface_changes();
  EXPECT_EQ(events.take_json(), std::vector<std::string>{R"({"type":"InterfaceList","payload":[{"name":"eth0",)"
                                                         R"("ip":"10.0.0.1","mac":"00:11:22:33:44:55","is_up":false,)"
                                                         R"("is_loopback":false}]})"});
}

}  // namespace
}  // namespace vlz::test
