/*
 * Builds the MONITORING receive socket with POSIX calls on an OwnedFd, then hands the descriptor
 * to asio. The steps run in order: create, reuse flags, interface binding (warning only), receive
 * buffer, bind to the wildcard port, group join, outgoing multicast options, non-blocking mode,
 * assign. Any hard failure returns the errno text, and the OwnedFd then closes the descriptor.
 * Only after asio has taken the descriptor does the OwnedFd give it up.
 */
#include "poller/rx_socket.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "log/log.hpp"
#include "net/owned_fd.hpp"
#include "util/constants.hpp"

namespace vlz::poller {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network::device_poller";

// Reads errno, so it must run right after the failed call, before any other call can overwrite
// errno.
std::string last_error_text() { return std::error_code(errno, std::system_category()).message(); }

bool set_flag(int fd, int level, int option) {
  const int one = 1;
  return ::setsockopt(fd, level, option, &one, sizeof one) == 0;
}

in_addr to_in_addr(asio::ip::address_v4 address) { return in_addr{htonl(address.to_uint())}; }

}  // namespace

Result<asio::ip::udp::socket> open_multicast_rx_socket(const asio::any_io_executor& executor,
                                                       const std::string& interface,
                                                       asio::ip::address_v4 interface_ip) {
  static const auto group = asio::ip::make_address_v4(kMonitoringGroup);
  const std::string bind_text = "0.0.0.0:" + std::to_string(kDevicePort);
  const std::string iface_text = interface_ip.to_string();

  // SOCK_CLOEXEC keeps the descriptor from leaking into programs started by exec.
  net::OwnedFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (fd.get() < 0) return fail(last_error_text());
  if (!set_flag(fd.get(), SOL_SOCKET, SO_REUSEADDR)) return fail(last_error_text());
  // With both flags set, several sockets can bind the same port at once.
  if (!set_flag(fd.get(), SOL_SOCKET, SO_REUSEPORT)) return fail(last_error_text());

  // The name's bytes without a terminating zero: the kernel takes the length as given.
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_BINDTODEVICE, interface.data(), static_cast<socklen_t>(interface.size())) !=
      0) {
    VLZ_WARN(kTarget, "multicast RX: SO_BINDTODEVICE failed — traffic is still filtered by the multicast group join",
             {"interface", interface}, {"error", last_error_text()});
  }

  request_receive_buffer(fd.get(), kReceiveBufferBytes);

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kDevicePort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // The bind uses the wildcard address, not the interface's, because multicast datagrams carry the
  // group as their destination. On Linux, a socket bound to a unicast address would not receive
  // them.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    return fail(last_error_text());
  }

  ip_mreq membership{};
  membership.imr_multiaddr = to_in_addr(group);
  membership.imr_interface = to_in_addr(interface_ip);
  if (::setsockopt(fd.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
    // Captured before logging, since the logging call may change errno.
    const std::string error = last_error_text();
    VLZ_ERROR(kTarget, "multicast RX: join_multicast_v4 failed", {"group", kMonitoringGroup}, {"iface", iface_text},
              {"error", error});
    return fail(error);
  }

  // Neither matters for receiving; a refusal changes nothing the poller relies on.
  const in_addr multicast_if = to_in_addr(interface_ip);
  (void)::setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_IF, &multicast_if, sizeof multicast_if);
  const unsigned char loop = 0;
  (void)::setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);

  // Existing flags are read and kept. O_NONBLOCK is added only if missing, so a read on an empty
  // socket returns at once instead of holding the executor's thread.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0) return fail(last_error_text());
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return fail(last_error_text());
  }

  asio::ip::udp::socket socket(executor);
  boost::system::error_code ec;
  socket.assign(asio::ip::udp::v4(), fd.get(), ec);
  if (ec) return fail(ec.message());
  // Released only after assign succeeded. On an assign failure the OwnedFd still owns the
  // descriptor and closes it on return.
  fd.release();

  VLZ_INFO(kTarget, "multicast RX socket ready", {"interface", interface}, {"bind", bind_text},
           {"group", kMonitoringGroup}, {"iface_ip", iface_text});
  return socket;
}

// Also usable on its own. It never fails the caller: a refused request leaves the default buffer,
// and only a warning is logged.
void request_receive_buffer(int fd, int bytes) {
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
    VLZ_WARN(kTarget, "multicast RX: SO_RCVBUF request refused — keeping the default receive buffer",
             {"requested", bytes}, {"error", last_error_text()});
    return;
  }
  // The kernel doubles the request for its own bookkeeping and reports the doubled size.
  int granted = 0;
  socklen_t length = sizeof granted;
  // If the size cannot be read back, it returns quietly with no debug line.
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) return;
  VLZ_DEBUG(kTarget, "multicast RX: receive buffer granted", {"requested", bytes}, {"granted", granted});
}

}  // namespace vlz::poller
