/*
 * Backs the real clocks: steady-clock time with Asio timer sleeps, and UTC system-clock time.
 */
#include "util/clock.hpp"

namespace vlz::util {

SteadyClock::time_point SteadyClock::now() const {
  return std::chrono::time_point_cast<duration>(std::chrono::steady_clock::now());
}

asio::awaitable<void> SteadyClock::sleep_for(duration d) {
  // Built on the awaiting coroutine's executor, so the sleep resumes there.
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

json::SysTime utc_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

}  // namespace vlz::util
