/*
 * Applies a fixed table of integer socket options to a WebSocket connection's descriptor:
 * keep-alive and its timing, the limit for unacknowledged data, the send buffer and the bound on
 * unsent data.
 */
#include "ws/ws_socket_options.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace vlz::ws {
namespace {

std::error_code set_int(int fd, int level, int name, int value) {
  if (::setsockopt(fd, level, name, &value, sizeof value) == 0) return {};
  return {errno, std::system_category()};
}

}  // namespace

std::error_code apply_ws_socket_options(int fd, const WsSocketOptions& options) {
  const struct {
    int level;
    int name;
    int value;
  } settings[] = {
      {SOL_SOCKET, SO_KEEPALIVE, 1},
      {IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(options.keepalive_idle.count())},
      {IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(options.keepalive_interval.count())},
      {IPPROTO_TCP, TCP_KEEPCNT, options.keepalive_probes},
      {IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(options.user_timeout.count())},
      {SOL_SOCKET, SO_SNDBUF, options.send_buffer_bytes},
      {IPPROTO_TCP, TCP_NOTSENT_LOWAT, options.unsent_bytes},
  };
  // Options are set in table order. The first refusal returns its errno as an error code, which
  // leaves the earlier options set and the later ones unapplied.
  for (const auto& s : settings) {
    if (const auto ec = set_int(fd, s.level, s.name, s.value)) return ec;
  }
  return {};
}

}  // namespace vlz::ws
