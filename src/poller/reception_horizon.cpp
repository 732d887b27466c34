#include "poller/reception_horizon.hpp"

#include <poll.h>

namespace vlz::poller {

std::optional<ReceptionTime> reception_horizon(ReceptionTime now, std::optional<ReceptionTime> last_look,
                                               bool draining, bool datagrams_waiting) {
  if (!draining && !datagrams_waiting) return now;
  return last_look;
}

void ReceptionHorizon::drain_begins() { draining_.store(true); }

void ReceptionHorizon::looked(ReceptionTime at) {
  last_look_.store(at.time_since_epoch().count());
  draining_.store(false);
}

std::optional<ReceptionTime> ReceptionHorizon::at(ReceptionTime now) const {
  // The socket first, the drain after: a drain that emptied the socket before this look shows as
  // under way until it has handed on what it read.
  pollfd waiting{.fd = fd_.get(), .events = POLLIN, .revents = 0};
  const bool datagrams_waiting = ::poll(&waiting, 1, 0) != 0;
  const bool draining = draining_.load();
  const auto last = last_look_.load();
  return reception_horizon(now, last == kNever ? std::nullopt : std::optional(ReceptionTime(ReceptionTime::duration(last))),
                           draining, datagrams_waiting);
}

}  // namespace vlz::poller
