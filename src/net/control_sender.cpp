/*
 * Sends each packet from a socket made for it alone. The descriptor is created and prepared with
 * plain system calls, then handed to an asio socket, which serves only to wait for writability
 * when sendto would block and closes the descriptor when the coroutine ends.
 */
#include "net/control_sender.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "net/owned_fd.hpp"

namespace vlz::net {
namespace {

std::error_code last_system_error() { return {errno, std::system_category()}; }

// Steps before the socket reaches the reactor: reuse, bind to local_ip:0, non-blocking mode.
std::error_code prepare(int fd, asio::ip::address_v4 local_ip) {
  const int one = 1;
  // SO_REUSEADDR has to be set before bind to have any effect on it.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return last_system_error();

  sockaddr_in local{};
  local.sin_family = AF_INET;
  // Port 0 lets the kernel pick a fresh ephemeral port at bind.
  local.sin_port = 0;
  local.sin_addr.s_addr = htonl(local_ip.to_uint());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    return last_system_error();
  }

  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return last_system_error();
  // The flag is set only when it is missing. Non-blocking mode makes sendto return EAGAIN instead
  // of stalling the executor's thread.
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return last_system_error();
  }
  return {};
}

}  // namespace

asio::awaitable<std::error_code> send_control_packet(asio::ip::udp::endpoint target,
                                                     std::span<const std::uint8_t> packet,
                                                     asio::ip::address_v4 local_ip) {
  OwnedFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (fd.get() < 0) co_return last_system_error();
  if (const auto error = prepare(fd.get(), local_ip)) co_return error;

  asio::ip::udp::socket udp_socket(co_await asio::this_coro::executor);
  boost::system::error_code asio_error;
  udp_socket.assign(asio::ip::udp::v4(), fd.get(), asio_error);
  if (asio_error) co_return asio_error;
  // Ownership passes only after assign succeeded, so exactly one owner closes the descriptor:
  // OwnedFd on an early return, the asio socket afterwards.
  fd.release();

  for (;;) {
    const auto sent = ::sendto(udp_socket.native_handle(), packet.data(), packet.size(),
                               MSG_NOSIGNAL, target.data(), static_cast<socklen_t>(target.size()));
    if (sent >= 0) co_return std::error_code{};
    // Any error other than a full send buffer is returned with its errno; a full buffer waits for
    // room and retries the same datagram.
    if (errno != EAGAIN && errno != EWOULDBLOCK) co_return last_system_error();
    co_await udp_socket.async_wait(asio::ip::udp::socket::wait_write,
                                   asio::redirect_error(asio::use_awaitable, asio_error));
    if (asio_error) co_return asio_error;
  }
}

}  // namespace vlz::net
