#pragma once
// What the kernel is told about a WebSocket connection's socket. The session keeps no timer of its
// own, so a peer that vanished without a FIN (a phone that left the Wi-Fi, a laptop that went to
// sleep) is found by TCP: keep-alive probes while the connection is silent, and a time limit for
// data the peer never acknowledges (whose verdict the link flusher gives too, since the kernel's
// can come late). A page that only watches acknowledges everything it is sent, and a client that
// stops reading still acknowledges; the lag rule serves that one, so the kernel need not hold more
// than a few hundred kB of unsent events for it.
#include <chrono>
#include <system_error>

namespace vlz::ws {

struct WsSocketOptions {
  // Silence after which the first keep-alive probe goes out.
  std::chrono::seconds keepalive_idle{60};
  // Between two unanswered probes.
  std::chrono::seconds keepalive_interval{10};
  // Unanswered probes after which the peer is taken for gone.
  int keepalive_probes = 6;
  // How long sent data may stay unacknowledged; as long as the probes take, so that a peer that
  // vanished in the middle of a write is found as soon as a silent one. The kernel may give this
  // verdict late, so the link flusher gives it too.
  std::chrono::milliseconds user_timeout{120'000};
  // The send buffer asked for. The kernel doubles it for its bookkeeping and holds up to that
  // much, queued data and overhead together: 384 KiB a client.
  int send_buffer_bytes = 192 * 1024;
  // The most events not yet on the wire that the socket takes: a client that stopped reading keeps
  // the rest in the event channel, where a lag replaces them by the current state, instead of in
  // the kernel, where it would read them all, stale, before anything newer (and through a small
  // receive window that takes long).
  int unsent_bytes = 16 * 1024;
};

// Sets every option on the connected TCP socket `fd`; stops at the first the system refuses and
// returns its error. Any thread.
std::error_code apply_ws_socket_options(int fd, const WsSocketOptions& options);

}  // namespace vlz::ws
