#include "net/poller/cancellable_sleep.hpp"

#include "log/detached.hpp"

namespace vlz::poller {
namespace {

// The clock's sleep cannot be cut short, so it runs on its own and only wakes the sleeper; after a
// cancellation it finishes unobserved.
asio::awaitable<void> sleep_then_wake(std::shared_ptr<util::MonotonicClock> clock,
                                      util::MonotonicClock::duration duration, util::CancellationToken wake) {
  co_await clock->sleep_for(duration);
  wake.cancel();
}

}  // namespace

asio::awaitable<bool> sleep_unless_cancelled(std::shared_ptr<util::MonotonicClock> clock,
                                             util::MonotonicClock::duration duration, util::CancellationToken cancel) {
  if (cancel.is_cancelled()) co_return false;
  const auto wake = cancel.child();
  const auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, sleep_then_wake(std::move(clock), duration, wake), log::detached("poller timer"));
  co_await wake.cancelled();
  co_return !cancel.is_cancelled();
}

}  // namespace vlz::poller
