// How much of a client's backlog one write offers its socket, as what the kernel holds unsent
// changes.
#include <gtest/gtest.h>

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
      const auto offer = budget.next(step.unsent);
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
    EXPECT_EQ(budget.next(1000).bytes, kMost - 1000);
    EXPECT_TRUE(budget.next(kMost / 2).wait_for_room);
  }
}

}  // namespace
}  // namespace vlz::test
