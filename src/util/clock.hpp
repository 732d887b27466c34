#pragma once
// The monotonic clock that timing rules (coalescing windows, silence, rebuild cooldown) read and
// sleep on. Injected, so tests drive time by hand instead of sleeping.
#include <chrono>

#include "util/asio.hpp"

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

}  // namespace vlz::util
