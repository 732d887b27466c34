#pragma once
// A wake-up that carries nothing: whoever has news rings it, and its one waiter wakes once for
// every burst of rings. A ring while nobody waits stays pending until the next wait, which then
// completes at once; the rings that come after a wake has begun and before its waiter goes on
// are part of that wake, so a waiter that looks at the news after it woke does not wake again for
// what it has seen. Once closed, every wait ends with false: no ring follows.
// Thread-safe: ring() and close() from any thread; one wait at a time, and the doorbell outlives
// it.
#include <mutex>

#include "util/asio.hpp"
#include "util/parked_handler.hpp"

namespace vlz::util {

class Doorbell {
 public:
  void ring();
  void close();

  // True once the bell has rung since the last wake; false once it is closed. Completes on the
  // awaiting coroutine's executor.
  asio::awaitable<bool> wait();

 private:
  // True when the wait may end at once, with the outcome in `rung`; clears a pending ring.
  bool settled(bool& rung);
  void park(ParkedHandler<bool> waiter);

  std::mutex mutex_;
  bool rung_ = false;  // rung while nobody waited
  bool closed_ = false;
  ParkedHandler<bool> waiter_;
};

}  // namespace vlz::util
