/*
 * Opens a route netlink socket subscribed to link and IPv4 address announcements and hands it to
 * an asio stream descriptor. Each call to next turns one readable burst of kernel messages into
 * one wake-up, without parsing any of them. A successful open must come before next.
 */
#include "net/link_changes.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "net/owned_fd.hpp"

namespace vlz::net {
namespace {

std::string error_text(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace

Result<LinkChanges> LinkChanges::open(const asio::any_io_executor& executor) {
  // Non-blocking from the start, so the drain in next can read until EAGAIN; OwnedFd closes the
  // socket if a later step fails.
  OwnedFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (fd.get() < 0) return fail(error_text(errno));
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return fail(error_text(errno));
  boost::system::error_code ec;
  asio::posix::stream_descriptor socket(executor);
  socket.assign(fd.get(), ec);
  if (ec) return fail(ec.message());
  // Released only after assign has succeeded. The stream descriptor now owns the socket, and
  // keeping it in OwnedFd too would close it twice.
  fd.release();
  return LinkChanges(std::move(socket));
}

asio::awaitable<Result<void>> LinkChanges::next() {
  // Only the arrival matters, not what the messages say: the caller looks at the host afresh.
  std::array<char, 16384> buffer;
  for (;;) {
    boost::system::error_code ec;
    co_await socket_.async_wait(asio::posix::stream_descriptor::wait_read,
                                asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(ec.message());
    bool changed = false;
    // Drains until EAGAIN. ENOBUFS means the kernel dropped messages, so it counts as a change
    // even though nothing was read.
    for (;;) {
      const auto received = ::recv(socket_.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (received >= 0) {
        changed = true;
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == ENOBUFS) {
        changed = true;
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      co_return fail(error_text(errno));
    }
    // A readiness wake that finds nothing to read goes back to waiting instead of reporting a
    // change.
    if (changed) co_return Result<void>{};
  }
}

}  // namespace vlz::net
