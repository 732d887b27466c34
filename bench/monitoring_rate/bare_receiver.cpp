// Reference receiver of the MONITORING rate benchmark: the device poller's socket (SO_REUSEADDR,
// SO_REUSEPORT, SO_BINDTODEVICE, a 4 MiB receive buffer, bound to 0.0.0.0:1312, joined to the
// group on the interface's address, IP_MULTICAST_IF, multicast loop off, non-blocking) under a
// bare loop that waits for readiness and drains the socket with recvmmsg in batches of 32. The
// only work per datagram is the loss count: the gaps in each source's sequence numbers.
//
// Usage: bare_receiver INTERFACE INTERFACE_ADDRESS   (run inside the program's network namespace)
// Each line on standard input is answered with {"received":N,"lost":M}; end of input ends it.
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
#include <unordered_map>

#include "util/constants.hpp"

namespace {

constexpr int kReceiveBuffer = 4 * 1024 * 1024;
constexpr unsigned kBatch = 32;
constexpr std::size_t kDatagramMax = 1500;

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
         setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface, static_cast<socklen_t>(std::strlen(interface))) == 0 &&
         bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0 && flags >= 0 &&
         fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The datagrams each source skipped: a number more than one ahead of its last one. Repeats and
// late numbers (behind by half the range or less) count nothing.
class GapCount {
 public:
  void see(std::uint32_t source, std::uint16_t seq) {
    auto [it, first] = last_.try_emplace(source, seq);
    if (first) return;
    const auto distance = static_cast<std::uint16_t>(seq - it->second);
    if (distance == 0 || distance >= 32768) return;
    lost_ += distance - 1;
    it->second = seq;
  }
  std::uint64_t lost() const { return lost_; }

 private:
  std::unordered_map<std::uint32_t, std::uint16_t> last_;
  std::uint64_t lost_ = 0;
};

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
  static std::array<std::array<std::uint8_t, kDatagramMax>, kBatch> buffers;
  std::array<iovec, kBatch> vectors{};
  std::array<sockaddr_in, kBatch> sources{};
  std::array<mmsghdr, kBatch> messages{};
  for (unsigned i = 0; i < kBatch; ++i) {
    vectors[i] = {buffers[i].data(), buffers[i].size()};
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &sources[i];
  }
  std::uint64_t received = 0;
  GapCount gaps;
  std::array<pollfd, 2> waits{pollfd{fd, POLLIN, 0}, pollfd{STDIN_FILENO, POLLIN, 0}};
  while (poll(waits.data(), waits.size(), -1) >= 0 || errno == EINTR) {
    if (waits[0].revents & POLLIN) {
      while (true) {
        for (auto& message : messages) message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        const int n = recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
          if (messages[i].msg_len < 3) continue;
          gaps.see(sources[i].sin_addr.s_addr, static_cast<std::uint16_t>(buffers[i][1] << 8 | buffers[i][2]));
        }
        received += static_cast<std::uint64_t>(n);
      }
    }
    if (waits[1].revents & (POLLIN | POLLHUP)) {
      std::array<char, 64> line{};
      if (read(STDIN_FILENO, line.data(), line.size()) <= 0) break;
      std::printf("{\"received\":%llu,\"lost\":%llu}\n", static_cast<unsigned long long>(received),
                  static_cast<unsigned long long>(gaps.lost()));
      std::fflush(stdout);
    }
  }
  close(fd);
  return 0;
}
