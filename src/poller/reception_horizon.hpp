#pragma once
// How far MONITORING reception has taken in its socket, for the silence watch. A device is silent
// when it sent nothing, not when reception did not look: while the hot thread is held up (it also
// writes to every WebSocket client), datagrams wait in the socket and the devices' last-heard
// times stand still, so the watch judges silence up to this horizon, not up to its own clock.
#include <atomic>
#include <optional>

#include "net/owned_fd.hpp"
#include "util/clock.hpp"

namespace vlz::poller {

using ReceptionTime = util::MonotonicClock::time_point;

// The moment up to which reception has taken in every datagram that came, as of `now`: `now`
// itself when nothing waits on the socket and no drain is under way, else reception's last look
// (its read that found the socket empty, or failed); nothing before its first.
std::optional<ReceptionTime> reception_horizon(ReceptionTime now, std::optional<ReceptionTime> last_look,
                                               bool draining, bool datagrams_waiting);

// One socket generation's RX socket as reception and the watch share it: the receive task reads
// it and reports its reads here, the watch asks for the horizon, and may look whether datagrams
// wait on it. Thread-safe. Owns the socket's descriptor and closes it when the last of the two
// lets go.
class ReceptionHorizon {
 public:
  explicit ReceptionHorizon(int fd) : fd_(fd) {}

  int fd() const { return fd_.get(); }
  // Receive task: reads until the socket is empty begin; or reception looked at `at`, with the read
  // that found the socket empty or failed, after it had handed on everything read before.
  void drain_begins();
  void looked(ReceptionTime at);

  // Any thread: the horizon as of `now` (see reception_horizon).
  std::optional<ReceptionTime> at(ReceptionTime now) const;

 private:
  static constexpr ReceptionTime::rep kNever = ReceptionTime::duration::min().count();

  const net::OwnedFd fd_;
  std::atomic<bool> draining_{false};
  std::atomic<ReceptionTime::rep> last_look_{kNever};
};

}  // namespace vlz::poller
