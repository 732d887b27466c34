/*
 * Checks the decisions of state::Coalescer, with string keys and int values, against table cases
 * in which each key has its own window of 50 ms after a send. outcome turns one step into text: a
 * step with a value calls offer and names the Decision, giving the flush delay in milliseconds for
 * StartFlush, and a step without a value calls take_held as the key's flush would. Each case uses
 * a fresh Coalescer and times every step from its own start, mostly an hour into the clock, so
 * that the first value is far from any earlier window.
 */
#include "state/coalescer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vlz::test {
namespace {

using namespace std::chrono_literals;
using Windows = state::Coalescer<std::string, int>;
using Kind = Windows::Decision::Kind;

// One call on the coalescer at start + at_ms, with the text outcome must give.
struct Step {
  long at_ms;
  const char* key;
  std::optional<int> offered;  // absent: the key's flush wakes and takes what is held
  // One of "send now", "held", "held, flush in N ms", "takes N" or "takes nothing".
  const char* want;
};

struct Case {
  const char* name;
  Windows::time_point start;
  std::vector<Step> steps;
};

// A missing value selects take_held for the key; any value is passed to offer at the same time.
std::string outcome(Windows& windows, const Step& step, Windows::time_point now) {
  if (!step.offered) {
    const auto held = windows.take_held(step.key, now);
    return held ? "takes " + std::to_string(*held) : "takes nothing";
  }
  const auto decision = windows.offer(step.key, *step.offered, now);
  switch (decision.kind) {
    case Kind::SendNow:
      return "send now";
    case Kind::Coalesced:
      return "held";
    // The delay is truncated to whole milliseconds before it is printed.
    case Kind::StartFlush:
      return "held, flush in " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(decision.flush_delay).count()) +
             " ms";
  }
  // Reached only for a kind outside the three the switch lists.
  return "?";
}

TEST(Coalescer, DecisionsFollowTheWindows) {
  // An hour in, so the first value of every key is well past any window.
  const Windows::time_point running(1h);
  // Delays follow from the last send: a value at 10 ms after a send at 0 waits 50 - 10 = 40 ms,
  // and one at 99 ms after a send at 50 waits 50 + 50 - 99 = 1 ms.
  const Case cases[] = {
      {"window opens: the first value goes out at once, the next is held for the rest of the window",
       running,
       {{0, "a", 1, "send now"}, {10, "a", 2, "held, flush in 40 ms"}, {50, "a", {}, "takes 2"}}},
      {"same key inside the window: the newest value replaces the held one, one flush for both",
       running,
       {{0, "a", 1, "send now"},
        {10, "a", 2, "held, flush in 40 ms"},
        {30, "a", 3, "held"},
        {50, "a", {}, "takes 3"},
        {50, "a", {}, "takes nothing"}}},
      {"exactly at the boundary: 50 ms after the last send goes out at once",
       running,
       {{0, "a", 1, "send now"}, {50, "a", 2, "send now"}, {99, "a", 3, "held, flush in 1 ms"}}},
      {"the flush's send opens the next window",
       running,
       {{0, "a", 1, "send now"},
        {10, "a", 2, "held, flush in 40 ms"},
        {50, "a", {}, "takes 2"},
        {80, "a", 3, "held, flush in 20 ms"},
        {100, "a", {}, "takes 3"}}},
      {"a value after its window overtakes a late flush, which then finds nothing",
       running,
       {{0, "a", 1, "send now"},
        {40, "a", 2, "held, flush in 10 ms"},
        {60, "a", 3, "send now"},
        {60, "a", {}, "takes nothing"},
        {70, "a", 4, "held, flush in 40 ms"}}},
      {"a late flush inside a window that a value sent at once opened leaves the held value to that "
       "window's own flush",
       running,
       {{0, "a", 1, "send now"},
        {40, "a", 2, "held, flush in 10 ms"},
        {60, "a", 3, "send now"},
        {70, "a", 4, "held, flush in 40 ms"},
        {75, "a", {}, "takes nothing"},
        {109, "a", 5, "held"},
        {110, "a", {}, "takes 5"}}},
      {"keys are independent",
       running,
       {{0, "a", 1, "send now"},
        {0, "b", 1, "send now"},
        {10, "a", 2, "held, flush in 40 ms"},
        {30, "b", 2, "held, flush in 20 ms"},
        {50, "a", {}, "takes 2"},
        {50, "b", {}, "takes 2"}}},
      {"a flush for a key never offered takes nothing", running, {{0, "a", {}, "takes nothing"}}},
      {"a clock younger than one window: the first value waits for its window",
       Windows::time_point(10ms),
       {{0, "a", 1, "held, flush in 50 ms"}, {50, "a", {}, "takes 1"}}},
  };
  // A new Coalescer per case keeps the windows and held values of one case away from the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Windows windows;
    for (const auto& step : c.steps) {
      // The extra text names the failing step, as several steps in a case can expect the same
      // outcome.
      EXPECT_EQ(outcome(windows, step, c.start + std::chrono::milliseconds(step.at_ms)), step.want)
          << "at " << step.at_ms << " ms, key " << step.key;
    }
  }
}

}  // namespace
}  // namespace vlz::test
