#include "util/cancellable_sleep.hpp"

#include <exception>

namespace vlz::util {
namespace {

// The clock's sleep cannot be cut short, so it runs as a task of its own, which keeps the clock
// alive; after a cancellation it finishes unobserved.
asio::awaitable<void> sleep_on(std::shared_ptr<MonotonicClock> clock, MonotonicClock::duration duration) {
  co_await clock->sleep_for(duration);
}

}  // namespace

asio::awaitable<bool> sleep_unless_cancelled(std::shared_ptr<MonotonicClock> clock, MonotonicClock::duration duration,
                                             CancellationToken cancel) {
  if (cancel.is_cancelled()) co_return false;
  const auto wake = cancel.child();
  const auto executor = co_await asio::this_coro::executor;
  // A sleep that failed ends the wait as well, and its error goes on to whoever runs the
  // executor: the runtime's workers log it.
  asio::co_spawn(executor, sleep_on(std::move(clock), duration), [wake](std::exception_ptr error) {
    wake.cancel();
    if (error) std::rethrow_exception(error);
  });
  co_await wake.cancelled();
  co_return !cancel.is_cancelled();
}

}  // namespace vlz::util
