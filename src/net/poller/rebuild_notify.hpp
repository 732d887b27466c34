#pragma once
// The watch's request to rebuild the RX socket, with notify-one semantics: a request wakes the
// poller run when it waits for one, and otherwise stays pending until the run next looks; any
// number of requests made meanwhile count as one. Thread-safe.
#include <mutex>
#include <optional>

#include "util/cancellation.hpp"

namespace vlz::poller {

class RebuildNotify {
 public:
  void request();

  // Takes the pending request, if any.
  bool take();

  // While armed, a request cancels `interrupt`; a request already pending cancels it at once.
  // This is how the run's wait for the restart signal is cut short by a rebuild request.
  void arm(util::CancellationToken interrupt);
  void disarm();

 private:
  std::mutex mutex_;
  bool pending_ = false;
  std::optional<util::CancellationToken> armed_;
};

}  // namespace vlz::poller
