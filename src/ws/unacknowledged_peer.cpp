#include "ws/unacknowledged_peer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "log/log.hpp"
#include "util/asio.hpp"
#include "util/endpoint_text.hpp"
#include "ws/ws_target.hpp"

namespace vlz::ws {
namespace {

// The peer of `fd` as the session's lines show it, or "unknown" when the system cannot tell it.
std::string peer_text(int fd) {
  asio::ip::tcp::endpoint peer;
  socklen_t size = static_cast<socklen_t>(peer.capacity());
  if (::getpeername(fd, peer.data(), &size) != 0) return "unknown";
  peer.resize(size);
  return util::endpoint_text(peer);
}

// A step of the cut that the system refused. A connection that has already ended needs no cut; any
// other refusal leaves the connection to the kernel's own limits, up to two minutes late.
void log_refused(const char* step, const std::string& remote, int error) {
  const log::Level level = error == ENOTCONN ? log::Level::Debug : log::Level::Warn;
  VLZ_LOG(level, kWsTarget, "WebSocket: cutting a silent client's connection failed", {"remote", remote},
          {"step", step}, {"error", std::error_code(error, std::system_category()).message()});
}

}  // namespace

bool peer_stopped_acknowledging(int fd, std::chrono::milliseconds limit) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
  return info.tcpi_unacked > 0 && std::chrono::milliseconds(info.tcpi_last_ack_recv) >= limit;
}

void cut_connection(int fd) {
  const std::string remote = peer_text(fd);
  const linger reset{.l_onoff = 1, .l_linger = 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0) log_refused("reset on close", remote, errno);
  if (::shutdown(fd, SHUT_RD) != 0) log_refused("end of reads", remote, errno);
}

}  // namespace vlz::ws
