/*
 * Drives RefreshWindow through timed steps and checks each answer. request returns publish now,
 * join the pending list, or schedule after a delay, and publishing marks the moment a scheduled
 * list is read. Each case runs on a fresh window, with times measured from a fixed start.
 */
#include "state/refresh_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlz::test {
namespace {

using namespace std::chrono_literals;
using state::RefreshWindow;
using Kind = RefreshWindow::Decision::Kind;

// at_ms is the step's offset from the case's start; want is the text outcome produces for it.
struct Step {
  long at_ms;
  bool request;  // false: the scheduled list is read now
  const char* want;
};

// Turns a step into text, so the table can state expected results as phrases; a read step calls
// publishing and yields "read".
std::string outcome(RefreshWindow& window, const Step& step, RefreshWindow::time_point now) {
  if (!step.request) {
    window.publishing(now);
    return "read";
  }
  const auto decision = window.request(now);
  switch (decision.kind) {
    case Kind::PublishNow:
      return "publish now";
    case Kind::Join:
      return "join";
    case Kind::Schedule:
      return "schedule in " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(decision.delay).count()) + " ms";
  }
  return "?";
}

// Third case traced: the list at 0 opens a window to 250, so a request at 10 is scheduled 240 ms
// later, and those at 11 and 249 join it. Reading it at 250 opens a new window, so the next
// request waits the full 250 ms. In the fourth case the list read at 400 holds requests until 650.
TEST(RefreshWindow, ListsGoOutAWindowApartAndEachAnswersTheRequestsBeforeIt) {
  static_assert(state::kRefreshWindow == 250ms, "the steps below are written for a window of 250 ms");
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the first request is answered at once", {{0, true, "publish now"}}},
      {"requests a window apart are each answered at once",
       {{0, true, "publish now"}, {250, true, "publish now"}, {900, true, "publish now"}}},
      {"a request inside the window waits for its end; those after it share that list",
       {{0, true, "publish now"},
        {10, true, "schedule in 240 ms"},
        {11, true, "join"},
        {249, true, "join"},
        {250, false, "read"},
        {250, true, "schedule in 250 ms"}}},
      {"a list read late opens its window when it is read",
       {{0, true, "publish now"}, {100, true, "schedule in 150 ms"}, {400, false, "read"}, {600, true,
                                                                                            "schedule in 50 ms"},
        {650, false, "read"}, {900, true, "publish now"}}},
      {"the window counts from the list, not from the requests",
       {{0, true, "publish now"}, {240, true, "schedule in 10 ms"}, {250, false, "read"}, {499, true,
                                                                                           "schedule in 1 ms"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefreshWindow window;
    const RefreshWindow::time_point start(1h);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.at_ms);
      EXPECT_EQ(outcome(window, step, start + std::chrono::milliseconds(step.at_ms)), step.want);
    }
  }
}

}  // namespace
}  // namespace vlz::test
