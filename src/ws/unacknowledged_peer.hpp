#pragma once
// A peer that has stopped acknowledging what it is sent, and the end of its connection. The
// kernel's own limit for unacknowledged data (TCP_USER_TIMEOUT) is looked at only when a
// retransmission is due, and each "host unreachable" from the failed address resolution of a
// vanished peer shortens the back-off afresh without regard to that limit, so the kernel's verdict
// can come up to two minutes late. These let the program give the verdict itself. Any thread.
#include <chrono>

namespace vlz::ws {

// True when sent data on the connected TCP socket `fd` waits for an acknowledgement and the peer
// has acknowledged nothing at all for `limit`. A live peer answers within a round trip, and the
// keep-alive probes of an idle connection get answered too. A socket the system cannot report on
// counts as answering: the kernel's own limits then decide.
bool peer_stopped_acknowledging(int fd, std::chrono::milliseconds limit);

// Ends the connection of `fd` for every descriptor of it: a read under way sees the end at once,
// and the last close resets the connection instead of retransmitting to a peer that is gone. A step
// the system refuses is logged: at DEBUG when the connection had ended already, else at WARN.
void cut_connection(int fd);

}  // namespace vlz::ws
