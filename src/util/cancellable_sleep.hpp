#pragma once
// A sleep on the injected clock that a cancellation token cuts short. Any thread; the sleep
// completes on the awaiting coroutine's executor.
#include <memory>

#include "util/asio.hpp"
#include "util/cancellation.hpp"
#include "util/clock.hpp"

namespace vlz::util {

// True when `duration` has passed with `cancel` still not cancelled; false as soon as it is
// cancelled, also when both happen at once.
asio::awaitable<bool> sleep_unless_cancelled(std::shared_ptr<MonotonicClock> clock, MonotonicClock::duration duration,
                                             CancellationToken cancel);

}  // namespace vlz::util
