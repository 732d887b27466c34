/*
 * Keeps a pending flag and an armed token under one mutex, and cancels the token outside the lock;
 * whichever of notify() and arm() runs second cancels it, so neither order loses a wake-up.
 */
#include "util/notify.hpp"

#include <utility>

namespace vlz::util {

void Notify::notify() {
  std::optional<CancellationToken> interrupt;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
    interrupt = armed_;
  }
  if (interrupt) interrupt->cancel();
}

bool Notify::take() {
  std::lock_guard lock(mutex_);
  // Clears the flag, so repeated notifications count as one.
  return std::exchange(pending_, false);
}

void Notify::arm(CancellationToken interrupt) {
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    armed_ = interrupt;
    pending = pending_;
  }
  if (pending) interrupt.cancel();
}

void Notify::disarm() {
  std::lock_guard lock(mutex_);
  armed_.reset();
}

}  // namespace vlz::util
