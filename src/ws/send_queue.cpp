#include "ws/send_queue.hpp"

// The kernel's own tcp_info: the C library's copy lacks the bytes acknowledged and the round trip.
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace vlz::ws {
namespace {

// Whether the kernel filled the field that ends at `end` bytes into its report of `size` bytes.
constexpr bool reported(socklen_t size, std::size_t end) { return static_cast<std::size_t>(size) >= end; }

}  // namespace

SendQueue read_send_queue(int fd) {
  SendQueue queue;
  int unsent = 0;
  int unacknowledged = 0;  // sent or not
  if (::ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unsent >= 0 &&
      unacknowledged >= unsent) {
    queue.unsent = static_cast<std::size_t>(unsent);
    queue.in_flight = static_cast<std::size_t>(unacknowledged - unsent);
  }
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return queue;
  if (reported(size, offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)) {
    queue.acknowledged = info.tcpi_bytes_acked;
  }
  if (reported(size, offsetof(tcp_info, tcpi_min_rtt) + sizeof info.tcpi_min_rtt) && info.tcpi_min_rtt != ~0U) {
    queue.least_round_trip = std::chrono::microseconds(info.tcpi_min_rtt);
  }
  return queue;
}

}  // namespace vlz::ws
