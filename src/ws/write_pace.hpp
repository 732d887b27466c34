#pragma once
// How often the WebSocket layer may write to one client's connection. After the greeting, all it
// writes are control frames: a pong for every ping the client sends, and at last the close frame.
// Each goes out through the client's link on the hot thread, where every client's events are
// written, so a client that sends pings as fast as it can would make the hot thread write pongs as
// fast. The writes start at most once a tick after a burst that the greeting fits in: the pings
// wait their turn in the client's own socket, whose window then closes on it, and every ping is
// still answered, in order.
//
// Pure: the clock's reading goes in, the start time comes out. Not thread-safe: owned by its
// connection's strand.
#include <algorithm>
#include <chrono>

namespace vlz::ws {

inline constexpr std::chrono::milliseconds kWriteTick{2};
// The greeting's frames and a few more.
inline constexpr int kWriteBurst = 8;

class WritePace {
 public:
  using Clock = std::chrono::steady_clock;

  // `burst` writes may start at once after a quiet time, then one a tick.
  WritePace(Clock::duration tick, int burst) : tick_(tick), burst_(burst) {}

  // When the next write may start: `now`, or later. It counts as started then.
  Clock::time_point book(Clock::time_point now) {
    const Clock::time_point start = std::max(now, due_ - (burst_ - 1) * tick_);
    due_ = std::max(start, due_) + tick_;
    return start;
  }

 private:
  Clock::duration tick_;
  int burst_;
  Clock::time_point due_{};  // when the next would start, were every one to come a tick after the last
};

}  // namespace vlz::ws
