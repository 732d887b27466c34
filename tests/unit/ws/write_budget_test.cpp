// How much of a client's backlog one write offers its socket, as what the kernel holds, sent or
// not, changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "ws/write_budget.hpp"

namespace vlz::test {
namespace {

using Budget = ws::WriteBudget;

constexpr std::size_t kBound = 16 * 1024;
constexpr std::size_t kMost = Budget::kMostOffer;
constexpr std::size_t kWait = 0;  // the offer asks to wait for room
const std::chrono::steady_clock::time_point kStart{std::chrono::hours(1)};

// One step: the socket refuses data, or a look at what the kernel holds unsent that must give
// `offer` bytes (kWait: none until there is room), after which the write offers every frame that
// waited or not.
struct Step {
  bool refused = false;
  std::size_t unsent = 0;
  std::size_t offer = 0;
  bool all = false;
};

Step refused() { return {.refused = true}; }
Step look(std::size_t unsent, std::size_t offer, bool all = false) { return {false, unsent, offer, all}; }

TEST(WriteBudget, ABackedUpLinkIsOfferedTheUnsentBoundLessWhatTheKernelHoldsUntilNothingWaits) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    bool backed_up_after;
  };
  const std::vector<Case> cases = {
      {"a link that keeps up gets whole offers without a look", {look(50'000, kMost), look(0, kMost)}, false},
      {"once refused, the bound less what waits unsent", {refused(), look(0, kBound), look(4000, kBound - 4000)}, true},
      {"just under half the bound", {refused(), look(kBound / 2 - 1, kBound / 2 + 1)}, true},
      {"nothing while half the bound waits", {refused(), look(kBound / 2, kWait)}, true},
      {"nothing while more than the bound waits", {refused(), look(80 * 1024, kWait)}, true},
      {"a link that sent all after a write of every frame keeps up", {refused(), look(0, kBound, true), look(0, kMost)},
       false},
      {"an emptied socket with frames still waiting proves nothing", {refused(), look(0, kBound), look(0, kBound)},
       true},
      {"every frame offered, not all of it sent yet", {refused(), look(0, kBound, true), look(1, kBound - 1)}, true},
      {"the write of every frame must be the last before the look",
       {refused(), look(0, kBound, true), look(2000, kBound - 2000), look(0, kBound)}, true},
      {"a wait for room offered nothing", {refused(), look(kBound, kWait), look(0, kBound)}, true},
      {"a refusal after the write of every frame", {refused(), look(0, kBound, true), refused(), look(0, kBound)},
       true},
      {"backed up again after keeping up",
       {refused(), look(0, kBound, true), look(0, kMost), refused(), look(3000, kBound - 3000)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Budget budget(kBound);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& step = c.steps[i];
      if (step.refused) {
        budget.refused();
        continue;
      }
      const auto offer = budget.next(ws::SendQueue{.unsent = step.unsent}, kStart);
      EXPECT_EQ(offer.bytes, step.offer);
      EXPECT_EQ(offer.wait_for_room, step.offer == kWait);
      if (step.all) budget.offered_all();
    }
    EXPECT_EQ(budget.backed_up(), c.backed_up_after);
  }
}

TEST(WriteBudget, ASocketWithoutABoundOfItsOwnIsHeldToTheMostOffer) {
  for (const std::size_t bound : {std::size_t{0}, std::size_t{1} << 30}) {
    SCOPED_TRACE(bound);
    Budget budget(bound);
    budget.refused();
    EXPECT_EQ(budget.next(ws::SendQueue{.unsent = 1000}, kStart).bytes, kMost - 1000);
    EXPECT_TRUE(budget.next(ws::SendQueue{.unsent = kMost / 2}, kStart).wait_for_room);
  }
}

// A backed-up budget whose peer acknowledged `rate` bytes a second over one rate window, and the
// look at the end of that window, at which the kernel holds `unsent` and `in_flight`.
ws::WriteBudget::Offer look_after_a_window(Budget& budget, std::uint64_t rate, std::size_t unsent,
                                           std::size_t in_flight, std::chrono::microseconds least_round_trip) {
  budget.refused();
  budget.next(ws::SendQueue{.least_round_trip = least_round_trip}, kStart);
  const std::uint64_t acknowledged = rate * Budget::kRateWindow.count() / 1000;
  return budget.next(ws::SendQueue{unsent, in_flight, acknowledged, least_round_trip}, kStart + Budget::kRateWindow);
}

// A link of 125,000 bytes a second (1 Mbit/s) with a least round trip of 10 ms: a backed-up link
// may have the kernel hold 125,000 * (0.010 + 0.200) = 26,250 bytes, sent or not.
TEST(WriteBudget, ABackedUpLinkKeepsWhatItHasSentWithinItsRateForARoundTripAndTheQueueing) {
  using std::chrono::microseconds;
  constexpr std::uint64_t kRate = 125'000;
  constexpr microseconds kRoundTrip{10'000};
  constexpr std::size_t kMostHeld = 26'250;
  struct Case {
    std::string name;
    std::size_t unsent;
    std::size_t in_flight;
    std::uint64_t rate;
    std::size_t offer;
    microseconds look_again_after;
  };
  const std::vector<Case> cases = {
      {"nothing sent: the unsent bound", 0, 0, kRate, kBound, microseconds{0}},
      {"what room the sent data leaves, within the bound", 0, 20'000, kRate, kMostHeld - 20'000, microseconds{0}},
      {"unsent and sent count together", 4'000, 20'000, kRate, kMostHeld - 24'000, microseconds{0}},
      {"one byte under the most", 0, kMostHeld - 1, kRate, 1, microseconds{0}},
      // 1 byte over at 125,000 B/s: 8 us, held to the shortest wait.
      {"at the most: a look again once acknowledgements made room", 0, kMostHeld, kRate, kWait,
       std::chrono::milliseconds{1}},
      // 12,501 bytes over: 100,008 us, held to the longest wait.
      {"far over it", 0, kMostHeld + 12'500, kRate, kWait, std::chrono::milliseconds{100}},
      {"over it by 6,249 bytes: as long as they take", 0, kMostHeld + 6'249, kRate, kWait, microseconds{50'000}},
      {"half the unsent bound waiting comes first: the kernel wakes the link", kBound / 2, 60'000, kRate, kWait,
       microseconds{0}},
      {"nothing acknowledged over the window: no more than the unsent bound", 0, 200'000, 0, kWait,
       std::chrono::milliseconds{100}},
      {"nothing acknowledged, and less than the unsent bound held", 0, 10'000, 0, kBound - 10'000, microseconds{0}},
      {"a rate so low that the most is under the unsent bound: the bound", 0, 1'000, 1'000, kBound - 1'000,
       microseconds{0}},
      {"a fast link is held by the unsent bound alone", 0, 1'000'000, 1'000'000'000, kBound, microseconds{0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Budget budget(kBound);
    const auto offer = look_after_a_window(budget, c.rate, c.unsent, c.in_flight, kRoundTrip);
    EXPECT_EQ(offer.bytes, c.offer);
    EXPECT_EQ(offer.wait_for_room, c.offer == kWait && c.look_again_after == microseconds{0});
    EXPECT_EQ(offer.look_again_after, c.look_again_after);
    EXPECT_TRUE(budget.backed_up());
  }
}

TEST(WriteBudget, ThePeersRateIsTakenOverAWholeWindowAndFollowsItWhenItSlows) {
  using std::chrono::milliseconds;
  Budget budget(kBound);
  // Before a whole window, nothing but the unsent bound holds the link back.
  budget.refused();
  EXPECT_EQ(budget.next(ws::SendQueue{.in_flight = 500'000}, kStart).bytes, kBound);
  EXPECT_EQ(budget.next(ws::SendQueue{.in_flight = 500'000, .acknowledged = 12'000}, kStart + milliseconds(99)).bytes,
            kBound);
  // 12,500 bytes in 100 ms: 125,000 a second, and 25,000 may be held.
  EXPECT_EQ(budget.next(ws::SendQueue{.in_flight = 20'000, .acknowledged = 12'500}, kStart + milliseconds(100)).bytes,
            5'000u);
  // A burst of acknowledgements 10 ms later does not make a window of its own.
  EXPECT_EQ(budget.next(ws::SendQueue{.in_flight = 20'000, .acknowledged = 112'500}, kStart + milliseconds(110)).bytes,
            5'000u);
  // Over the next whole window the peer took 101,000 bytes in 200 ms: 101,000 may be held.
  EXPECT_EQ(budget.next(ws::SendQueue{.in_flight = 20'000, .acknowledged = 113'500}, kStart + milliseconds(300)).bytes,
            kBound);
  // Then 5,000 in 100 ms: 50,000 a second, so no more than the unsent bound may be held, and the
  // 3,617 bytes over it take 72.34 ms.
  const auto slowed =
      budget.next(ws::SendQueue{.in_flight = 20'000, .acknowledged = 118'500}, kStart + milliseconds(400));
  EXPECT_EQ(slowed.bytes, 0u);
  EXPECT_EQ(slowed.look_again_after, std::chrono::microseconds{72'340});
}

TEST(WriteBudget, ALinkThatSentAllItWasOfferedStaysBackedUpWhileItHoldsMoreThanItsRateAllows) {
  Budget budget(kBound);
  look_after_a_window(budget, 125'000, 0, 40'000, std::chrono::microseconds{10'000});
  budget.offered_all();
  const auto later = kStart + 2 * Budget::kRateWindow;
  EXPECT_GT(budget.next(ws::SendQueue{.in_flight = 40'000, .acknowledged = 25'000}, later).look_again_after.count(), 0);
  EXPECT_TRUE(budget.backed_up());
  budget.offered_all();
  EXPECT_EQ(budget.next(ws::SendQueue{.in_flight = 20'000, .acknowledged = 25'000}, later).bytes, kMost);
  EXPECT_FALSE(budget.backed_up());
}

}  // namespace
}  // namespace vlz::test
