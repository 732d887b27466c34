#pragma once
// The clocks of the program: the monotonic clock that timing rules (coalescing windows, silence,
// rebuild cooldown) read and sleep on, and the UTC wall clock of the devices' last-seen times.
// Both are injected, so tests drive time by hand instead of sleeping.
#include <chrono>
#include <functional>

#include "util/asio.hpp"
#include "util/json_writer.hpp"

namespace vlz::util {

// Thread-safe: now() and sleep_for() may be called from any thread at once.
class MonotonicClock {
 public:
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<std::chrono::steady_clock, duration>;

  virtual ~MonotonicClock() = default;
  virtual time_point now() const = 0;
  // Completes on the awaiting coroutine's executor once `d` has passed on this clock.
  virtual asio::awaitable<void> sleep_for(duration d) = 0;
};

// The real steady clock with Asio timers. Thread-safe.
class SteadyClock final : public MonotonicClock {
 public:
  time_point now() const override;
  asio::awaitable<void> sleep_for(duration d) override;
};

// Reads the UTC wall clock. Plain value; the functions it holds are thread-safe.
using WallClock = std::function<json::SysTime()>;

// The system's UTC time at nanosecond resolution. Any thread.
json::SysTime utc_now();

}  // namespace vlz::util
