/*
 * Table-driven tests of two pure decisions about network interfaces. returned_interface_index
 * takes the watched name and index, the selected name, that name's current index (0 when absent)
 * and a callback for whether it has an IPv4 address. It returns a new index only when the watched
 * name is back under a different nonzero index with an address, and it updates the watched record.
 * appeared_saved_interface clears an awaited name once anything is selected or the name is listed.
 * It returns the name to restore only in the second case.
 */
#include "poller/interface_return.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlz::poller {
namespace {

TEST(InterfaceReturn, RestartsOnlyForTheSelectedNameBackUnderANewIndexWithAnAddress) {
  struct Case {
    const char* what;
    WatchedInterface before;
    std::optional<std::string> selected;
    unsigned current_index;
    bool has_ipv4;
    std::optional<unsigned> back;
    WatchedInterface after;
  };
  // A different selected name replaces the watched record without a restart, even with index 0.
  const Case cases[] = {
      {"unchanged", {"lan0", 4}, "lan0", 4, true, std::nullopt, {"lan0", 4}},
      {"unplugged: no index for the name", {"lan0", 4}, "lan0", 0, false, std::nullopt, {"lan0", 4}},
      {"plugged in, no address yet", {"lan0", 4}, "lan0", 9, false, std::nullopt, {"lan0", 4}},
      {"plugged in with its address", {"lan0", 4}, "lan0", 9, true, 9u, {"lan0", 9}},
      {"absent when selected, then there", {"lan0", 0}, "lan0", 9, true, 9u, {"lan0", 9}},
      {"another name selected: taken as it is", {"lan0", 4}, "decoy0", 7, true, std::nullopt, {"decoy0", 7}},
      {"selected while unplugged", {"lan0", 4}, "decoy0", 0, false, std::nullopt, {"decoy0", 0}},
      {"nothing selected", {std::nullopt, 0}, std::nullopt, 0, false, std::nullopt, {std::nullopt, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedInterface watched = c.before;
    // Counting calls checks that the address callback is asked at most once per call and never
    // needed where the index alone decides.
    int asked = 0;
    const auto back = returned_interface_index(watched, c.selected, c.current_index, [&] {
      ++asked;
      return c.has_ipv4;
    });
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(watched.name, c.after.name);
    EXPECT_EQ(watched.index, c.after.index);
    EXPECT_LE(asked, 1);
  }
}

TEST(InterfaceReturn, TheSavedInterfaceIsRestoredOnceItIsThereUnlessOneWasSelectedMeanwhile) {
  struct Case {
    const char* what;
    std::optional<std::string> awaited;
    std::optional<std::string> selected;
    bool listed;  // the host lists the awaited name with an IPv4 address
    std::optional<std::string> restore;
    std::optional<std::string> awaited_after;
  };
  // Any selection, even of the awaited name itself, drops the wait without a restore.
  const Case cases[] = {
      {"still absent", "usb0", std::nullopt, false, std::nullopt, "usb0"},
      {"there with an address", "usb0", std::nullopt, true, "usb0", std::nullopt},
      {"another selected meanwhile", "usb0", "eth0", true, std::nullopt, std::nullopt},
      {"the same name selected meanwhile", "usb0", "usb0", true, std::nullopt, std::nullopt},
      {"selected while still absent", "usb0", "eth0", false, std::nullopt, std::nullopt},
      {"nothing awaited", std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto awaited = c.awaited;
    std::vector<std::string> asked;
    const auto restore = appeared_saved_interface(awaited, c.selected, [&](const std::string& name) {
      asked.push_back(name);
      return c.listed;
    });
    EXPECT_EQ(restore, c.restore);
    EXPECT_EQ(awaited, c.awaited_after);
    // The listing callback is only ever asked about the awaited name.
    for (const auto& name : asked) EXPECT_EQ(name, c.awaited);
  }
}

// An unplug leaves the old index stored, so a replug under index 9 restarts. A second look at 9
// does not. After another unplug, a replug under 11 restarts again.
TEST(InterfaceReturn, AnAdapterPluggedInTwiceRestartsTwice) {
  WatchedInterface watched{"lan0", 4};
  const auto yes = [] { return true; };
  EXPECT_EQ(returned_interface_index(watched, "lan0", 0, yes), std::nullopt);
  EXPECT_EQ(returned_interface_index(watched, "lan0", 9, yes), 9u);
  EXPECT_EQ(returned_interface_index(watched, "lan0", 9, yes), std::nullopt);
  EXPECT_EQ(returned_interface_index(watched, "lan0", 0, yes), std::nullopt);
  EXPECT_EQ(returned_interface_index(watched, "lan0", 11, yes), 11u);
}

}  // namespace
}  // namespace vlz::poller
