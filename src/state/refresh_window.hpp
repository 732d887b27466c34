#pragma once
// When the DeviceList that clients ask for goes out. A list goes to every client, so one client
// asking as fast as it can must not make the others pay once per request: the first request after
// a quiet window is answered at once; a request within the window after a list went out waits for
// one list at the window's end, which every request until then shares. So at most one list goes
// out per window however many are asked for, and every request is answered by a list read after
// it was made.
//
// Pure: the clock's reading goes in and the decision comes out; the owner publishes, sleeps and
// wakes the requests. Not thread-safe: its owner serialises every call.
#include <chrono>
#include <optional>

#include "util/clock.hpp"

namespace vlz::state {

// The most often a DeviceList goes out at clients' request: four times a second. At 64 devices a
// list is about 220 kB for every client, and a page rebuilds every device it shows from it; a
// request is still answered within a quarter of a second.
inline constexpr std::chrono::milliseconds kRefreshWindow{250};

class RefreshWindow {
 public:
  using time_point = util::MonotonicClock::time_point;
  using duration = util::MonotonicClock::duration;

  struct Decision {
    enum class Kind {
      PublishNow,  // publish a list now; the window opens now
      Join,        // wait for the list already due at the window's end
      Schedule,    // wait `delay`, then publish the list that every request until then shares
    };
    Kind kind;
    duration delay{};
  };

  Decision request(time_point now) {
    if (due_) return {Decision::Kind::Join};
    if (!last_ || now - *last_ >= kRefreshWindow) {
      last_ = now;
      return {Decision::Kind::PublishNow};
    }
    due_ = true;
    return {Decision::Kind::Schedule, *last_ + kRefreshWindow - now};
  }

  // The scheduled list is read now; requests from here on wait for another.
  void publishing(time_point now) {
    due_ = false;
    last_ = now;
  }

 private:
  std::optional<time_point> last_;  // when the last list was read
  bool due_ = false;                // a list is scheduled and not yet read
};

}  // namespace vlz::state
