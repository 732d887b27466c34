/*
 * A mutex-guarded pending flag plus an optional armed token: request sets the flag and cancels any
 * armed token, and arm cancels at once if a request is already pending.
 */
#include "net/poller/rebuild_notify.hpp"

#include <utility>

namespace vlz::poller {

void RebuildNotify::request() {
  std::optional<util::CancellationToken> interrupt;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
    interrupt = armed_;
  }
  // Cancelled after the lock is released, so whatever the cancellation runs does not run while
  // mutex_ is held.
  if (interrupt) interrupt->cancel();
}

bool RebuildNotify::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, false);
}

void RebuildNotify::arm(util::CancellationToken interrupt) {
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    armed_ = interrupt;
    pending = pending_;
  }
  if (pending) interrupt.cancel();
}

void RebuildNotify::disarm() {
  std::lock_guard lock(mutex_);
  armed_.reset();
}

}  // namespace vlz::poller
