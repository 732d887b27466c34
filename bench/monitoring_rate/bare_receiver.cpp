// Reference receiver of the MONITORING rate benchmark: the device poller's socket (SO_REUSEADDR,
// SO_REUSEPORT, SO_BINDTODEVICE, bound to 0.0.0.0:1312, joined to the group on the interface's
// address, IP_MULTICAST_IF, multicast loop off, non-blocking) under a bare loop that waits for
// readiness and reads datagrams one at a time into a 1500-byte buffer, doing nothing with them.
//
// Usage: bare_receiver INTERFACE INTERFACE_ADDRESS   (run inside the program's network namespace)
// Each line on standard input is answered with {"received":N}; end of input ends the program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "util/constants.hpp"

namespace {

bool set_options(int fd, const char* interface, in_addr address) {
  const int one = 1;
  const unsigned char loop = 0;
  ip_mreq membership{};
  membership.imr_interface = address;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(vlz::kDevicePort);
  const int flags = fcntl(fd, F_GETFL);
  return inet_pton(AF_INET, std::string(vlz::kMonitoringGroup).c_str(), &membership.imr_multiaddr) == 1 &&
         setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface, static_cast<socklen_t>(std::strlen(interface))) == 0 &&
         bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0 && flags >= 0 &&
         fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  in_addr address{};
  if (argc != 3 || inet_pton(AF_INET, argv[2], &address) != 1) {
    std::fprintf(stderr, "usage: bare_receiver INTERFACE INTERFACE_ADDRESS\n");
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0 || !set_options(fd, argv[1], address)) {
    std::fprintf(stderr, "bare_receiver: %s\n", std::strerror(errno));
    return 1;
  }
  std::array<std::uint8_t, 1500> buffer{};
  std::uint64_t received = 0;
  std::array<pollfd, 2> waits{pollfd{fd, POLLIN, 0}, pollfd{STDIN_FILENO, POLLIN, 0}};
  while (poll(waits.data(), waits.size(), -1) >= 0 || errno == EINTR) {
    if (waits[0].revents & POLLIN) {
      sockaddr_in source{};
      socklen_t source_size = sizeof source;
      while (recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &source_size) >= 0) {
        ++received;
        source_size = sizeof source;
      }
    }
    if (waits[1].revents & (POLLIN | POLLHUP)) {
      std::array<char, 64> line{};
      if (read(STDIN_FILENO, line.data(), line.size()) <= 0) break;
      std::printf("{\"received\":%llu}\n", static_cast<unsigned long long>(received));
      std::fflush(stdout);
    }
  }
  close(fd);
  return 0;
}
