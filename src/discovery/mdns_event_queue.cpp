/*
 * A queue with a single waiter. next() stores a fresh CancellationToken under the mutex and awaits
 * its cancellation. push and close take that token out and cancel it after the lock is released,
 * which wakes the waiter to loop and check again.
 */
#include <utility>

#include "discovery/mdns.hpp"

namespace vlz::discovery {

void MdnsEventQueue::push(MdnsEvent event) {
  std::optional<util::CancellationToken> waiter;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    events_.push_back(std::move(event));
    // Taken out under the lock, so a registered waiter is woken by exactly one push or close.
    waiter = std::exchange(waiter_, std::nullopt);
  }
  if (waiter) waiter->cancel();
}

void MdnsEventQueue::close() {
  std::optional<util::CancellationToken> waiter;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Pending events are discarded, so the next call to next() returns nothing even if events had
    // not been read.
    events_.clear();
    waiter = std::exchange(waiter_, std::nullopt);
  }
  if (waiter) waiter->cancel();
}

asio::awaitable<std::optional<MdnsEvent>> MdnsEventQueue::next() {
  for (;;) {
    util::CancellationToken wake;
    {
      std::lock_guard lock(mutex_);
      if (closed_) co_return std::nullopt;
      if (!events_.empty()) {
        MdnsEvent event = std::move(events_.front());
        events_.pop_front();
        co_return event;
      }
      waiter_ = wake;
    }
    co_await wake.cancelled();
  }
}

}  // namespace vlz::discovery
