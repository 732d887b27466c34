#pragma once
// The DeviceList that clients ask for, published to every client on the event channel and shared by
// the requests that come close together (refresh_window.hpp): the first request of a quiet window
// publishes at once; a request that finds a window running asks for the list due at its end, which
// a task then publishes for every request made until then. Asking never waits, so a client that
// asks as fast as it can costs the others one list a window and nothing more once it stops; a
// request is answered once a list read after it was made has gone out, and published() tells when.
//
// Thread-safe. Its lock is never held while a list is read or published.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "state/refresh_window.hpp"
#include "util/asio.hpp"
#include "util/clock.hpp"
#include "util/parked_handler.hpp"

namespace vlz::state {

class DeviceListRefresh : public std::enable_shared_from_this<DeviceListRefresh> {
 public:
  // `publish` reads the list and publishes it; `clock` times the windows.
  DeviceListRefresh(std::shared_ptr<util::MonotonicClock> clock, std::function<void()> publish);

  // Asks for a list: published before this returns, or by a task on `executor` once the window
  // ends. The number of the list that answers, for published().
  std::uint64_t ask(const asio::any_io_executor& executor);

  // Completes, on the awaiting coroutine's executor, once list number `list` has gone out.
  asio::awaitable<void> published(std::uint64_t list);

 private:
  struct Waiting {
    std::uint64_t list;
    util::ParkedHandler<> done;
  };

  // The list due at the end of the window, read and published then.
  static asio::awaitable<void> publish_when_due(std::shared_ptr<DeviceListRefresh> self,
                                                util::MonotonicClock::duration delay);
  // Marks list number `list` gone out and wakes the requests that waited for it.
  void gone_out(std::uint64_t list);

  std::shared_ptr<util::MonotonicClock> clock_;
  std::function<void()> publish_;

  std::mutex mutex_;
  RefreshWindow window_;
  std::uint64_t next_ = 1;       // the number of the next list read
  std::uint64_t gone_out_ = 0;   // every list up to this number has gone out
  std::vector<Waiting> waiting_;
};

}  // namespace vlz::state
