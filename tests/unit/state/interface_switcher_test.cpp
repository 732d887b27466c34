/*
 * Checks the merging of interface switch requests and the pacing of the switches made from them.
 * SwitchRequests::add returns true only when no switch is under way and so one must start; next
 * hands that switch the newest name with the answers of every asker since, and once it gives
 * nothing the following add starts a switch again. Through State, a switch counts as under way
 * until every joined restart follower reports started for the current generation, or until
 * kRestartLimit passes, and the next switch also waits kSwitchSpacing after the previous one
 * began. ask leaves each answer in a shared slot so the test can see whether it has come yet.
 */
#include "state/interface_switcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "state/switch_requests.hpp"
#include "state_harness.hpp"

namespace vlz::test {
namespace {

using state::SwitchRequests;

// add(name) or next(), with what each must give.
struct Step {
  std::optional<std::string> add;  // nothing: next()
  bool starts;                     // what add() returns
  std::optional<std::string> next_name;
  // How many answers the batch from next() must hold; 0 when it gives nothing.
  std::size_t next_answers;
};
// A request whose add must return `starts`.
Step add(std::string name, bool starts = false) { return {std::move(name), starts, std::nullopt, 0}; }
// A next() that must give `name` with `answers` merged answers.
Step next(std::string name, std::size_t answers) { return {std::nullopt, false, std::move(name), answers}; }
// A next() that must give nothing.
Step nothing_next() { return {std::nullopt, false, std::nullopt, 0}; }

TEST(SwitchRequests, TheLastNameWinsAndEveryAskerWaitsForIt) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"a lone request starts a switch, which finds it and then nothing",
       {add("eth0", true), next("eth0", 1), nothing_next(), add("eth1", true)}},
      {"requests while one is under way are merged, the last name winning",
       {add("eth0", true), next("eth0", 1), add("eth1"), add("eth0"), add("eth1"), next("eth1", 3), nothing_next()}},
      {"requests before the switch takes its first are merged too",
       {add("eth0", true), add("eth1"), next("eth1", 2), nothing_next()}},
      {"once it found nothing, the next request starts a switch again",
       {add("eth0", true), next("eth0", 1), nothing_next(), nothing_next(), add("eth0", true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchRequests requests;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      if (step.add) {
        // The answer callback does nothing here; only whether add starts a switch is checked.
        EXPECT_EQ(requests.add(*step.add, "client", [](const Result<void>&) {}), step.starts);
        continue;
      }
      // Giving nothing yields no name and zero answers, matching nothing_next().
      const auto batch = requests.next();
      EXPECT_EQ(batch ? std::optional(batch->name) : std::nullopt, step.next_name);
      EXPECT_EQ(batch ? batch->answers.size() : 0u, step.next_answers);
    }
  }
}

class InterfaceSwitcherTest : public ::testing::Test {
 protected:
  InterfaceSwitcherTest() { h.interfaces = {iface("eth0", "10.0.0.1"), iface("eth1", "10.0.1.1")}; }

  // Asks for a switch; the answer lands in the returned slot.
  std::shared_ptr<std::optional<Result<void>>> ask(const std::string& name, const std::string& sender = "client") {
    // Shared, so the slot outlives ask and the callback can still fill it whenever the switch
    // answers.
    auto answer = std::make_shared<std::optional<Result<void>>>();
    h.state->request_switch(name, sender, [answer](const Result<void>& outcome) { answer->emplace(outcome); });
    return answer;
  }

  std::size_t switches() {
    std::size_t count = 0;
    // take empties the log, so each call counts only the switches announced since the last call.
    for (const auto& m : events.take()) count += std::holds_alternative<state::InterfaceChanged>(m);
    return count;
  }

  // A switch to eth1 carried out whose task has not started again on it: still under way.
  state::RestartFollowers::Follower under_way_to_eth1() {
    // Joined before asking, so the switch to eth1 waits for this follower to report it started.
    auto follower = h.state->restart_followers().join();
    ask("eth1");
    h.drain();
    return follower;
  }

  StateHarness h;
  EventLog events{*h.events};
};

TEST_F(InterfaceSwitcherTest, ALoneRequestIsCarriedOutAtOnce) {
  const auto first = ask("eth1");
  h.drain();
  ASSERT_TRUE(*first && (*first)->ok());
  // Waiting one spacing after the first switch began lets the second go ahead without being held.
  h.advance(state::kSwitchSpacing);
  const auto later = ask("eth0");
  h.drain();
  ASSERT_TRUE(*later && (*later)->ok());
  EXPECT_EQ(switches(), 2u);
}

TEST_F(InterfaceSwitcherTest, RequestsWhileASwitchIsUnderWayAreMergedIntoOneOnceTheTasksFollowed) {
  auto follower = h.state->restart_followers().join();
  const auto first = ask("eth1");
  h.drain();
  ASSERT_TRUE(*first && (*first)->ok());
  EXPECT_EQ(h.state->get_active_interface(), "eth1");
  EXPECT_EQ(switches(), 1u);

  // The task has not started again on eth1: the switch is still under way.
  std::vector<std::shared_ptr<std::optional<Result<void>>>> merged;
  // Three requests while eth1 is under way are merged into one switch, and the last, eth0, wins.
  for (const char* name : {"eth0", "eth1", "eth0"}) merged.push_back(ask(name));
  h.drain();
  EXPECT_EQ(h.state->get_active_interface(), "eth1");
  EXPECT_EQ(switches(), 0u);
  for (const auto& answer : merged) EXPECT_FALSE(*answer);

  // The task follows; the next switch still waits until a second after the last began.
  follower.started(h.state->interface_generation());
  // The first switch began at t = 0 with no time passed before it, so one millisecond short of the
  // spacing it is still eth1.
  h.advance(state::kSwitchSpacing - std::chrono::milliseconds(1));
  EXPECT_EQ(h.state->get_active_interface(), "eth1");
  h.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(h.state->get_active_interface(), "eth0");
  // The three merged requests were carried out by a single switch, and each got an ok answer.
  EXPECT_EQ(switches(), 1u);
  for (const auto& answer : merged) {
    ASSERT_TRUE(*answer);
    EXPECT_TRUE((*answer)->ok());
  }
}

TEST_F(InterfaceSwitcherTest, AnUnknownNameIsRefusedAtOnceAndLeavesTheWaitingRequestAlone) {
  auto follower = under_way_to_eth1();
  const auto waiting = ask("eth0");
  // The unknown name is answered before any drain, and the eth0 request keeps waiting.
  const auto unknown = ask("ETH0");
  ASSERT_TRUE(*unknown);
  EXPECT_EQ((*unknown)->error(), "Interface 'ETH0' not found");

  follower.started(h.state->interface_generation());
  h.advance(state::kSwitchSpacing);
  ASSERT_TRUE(*waiting && (*waiting)->ok());
  EXPECT_EQ(h.state->get_active_interface(), "eth0");
}

TEST_F(InterfaceSwitcherTest, AnInterfaceGoneByTheTimeItsSwitchComesFailsForEveryMergedAsker) {
  auto follower = under_way_to_eth1();
  const auto a = ask("eth0");
  const auto b = ask("eth0");
  // eth0 leaves the host list before the merged switch runs, so both askers are refused and eth1
  // stays active.
  h.interfaces = {iface("eth1", "10.0.1.1")};
  follower.started(h.state->interface_generation());
  h.advance(state::kSwitchSpacing);
  for (const auto& answer : {a, b}) {
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->error(), "Interface 'eth0' not found");
  }
  EXPECT_EQ(h.state->get_active_interface(), "eth1");
}

TEST_F(InterfaceSwitcherTest, TheNextSwitchWaitsForATaskThatDoesNotFollowOnlyUntilTheLimit) {
  log::ScopedCapture capture("vl_zaderivezu::state=warn");
  // Two followers joined; the one in an optional can leave by reset while the other never reports
  // started.
  auto stuck = h.state->restart_followers().join();
  std::optional<state::RestartFollowers::Follower> leaving = h.state->restart_followers().join();
  ask("eth1");
  h.drain();
  const auto next = ask("eth0");
  // One millisecond short of the limit the switch to eth0 has not run, because the stuck follower
  // still holds it.
  h.advance(state::kRestartLimit - std::chrono::milliseconds(1));
  EXPECT_FALSE(*next);
  // A task that ends leaves the followers and is waited for no more; the one left still holds.
  leaving.reset();
  h.drain();
  EXPECT_FALSE(*next);

  // At the limit the switch goes ahead without the stuck follower, and one warning names the
  // interface it was still waiting on, eth1.
  h.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(*next && (*next)->ok());
  EXPECT_EQ(h.state->get_active_interface(), "eth0");
  const auto warned = capture.with_message("Restarted tasks not at work again in time; the next switch goes ahead");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].field("interface"), "eth1");
}

}  // namespace
}  // namespace vlz::test
