/*
 * Checks that WritePace, with a 2 ms tick and a given burst, lets a burst of bookings start at
 * once and spaces the rest a tick apart. Idle time earns back burst room, but never more than the
 * burst. Each case books its asked times in order and compares the returned starts, in
 * milliseconds after a fixed origin.
 */
#include "ws/write_pace.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vlz::ws {
namespace {

using namespace std::chrono_literals;

TEST(WritePace, ABurstAtOnceThenOneATick) {
  struct Case {
    const char* name;
    int burst;
    std::vector<long> asked_ms;  // when each write is asked for
    std::vector<long> start_ms;  // when it may start
  };
  // Half-refilled example: three bookings at 0 use up the burst of 3. By 3 ms one tick has passed,
  // so the fourth starts at 3, and the next two wait for the ticks at 4 and 6 ms.
  const Case cases[] = {
      {"one at a time: each waits a tick after the last", 1, {0, 0, 0, 1, 10}, {0, 2, 4, 6, 10}},
      {"a burst goes at once, the rest a tick apart", 3, {0, 0, 0, 0, 0}, {0, 0, 0, 2, 4}},
      {"a quiet time refills the burst, never beyond it", 3, {0, 0, 0, 100, 100, 100, 100}, {0, 0, 0, 100, 100, 100,
                                                                                             102}},
      {"operations a tick apart never wait", 1, {0, 2, 4, 6}, {0, 2, 4, 6}},
      {"a half-refilled burst", 3, {0, 0, 0, 3, 3, 3}, {0, 0, 0, 3, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePace pace(2ms, c.burst);
    const WritePace::Clock::time_point origin(1h);
    std::vector<long> starts;
    for (long at : c.asked_ms) {
      starts.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                           pace.book(origin + std::chrono::milliseconds(at)) - origin)
                           .count());
    }
    EXPECT_EQ(starts, c.start_ms);
  }
}

}  // namespace
}  // namespace vlz::ws
