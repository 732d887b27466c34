#pragma once
// A notification with notify-one semantics: it wakes its waiter when one is armed, and otherwise
// stays pending until the waiter next looks; any number of notifications made meanwhile count as
// one. Thread-safe.
#include <mutex>
#include <optional>

#include "util/cancellation.hpp"

namespace vlz::util {

class Notify {
 public:
  void notify();

  // Takes the pending notification, if any.
  bool take();

  // While armed, a notification cancels `interrupt`; one already pending cancels it at once. This
  // is how a waiter parked on something else is cut short by a notification.
  void arm(CancellationToken interrupt);
  void disarm();

 private:
  std::mutex mutex_;
  bool pending_ = false;
  std::optional<CancellationToken> armed_;
};

}  // namespace vlz::util
