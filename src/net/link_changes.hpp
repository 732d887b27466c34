#pragma once
// The kernel's announcements of interface changes (links added or removed, IPv4 addresses added
// or removed), taken as wake-ups for whoever must look at the host's interfaces again. Owned by
// one task: one wait at a time.
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::net {

class LinkChanges {
 public:
  // Subscribed to the announcements; the error is the failed step's text.
  static Result<LinkChanges> open(const asio::any_io_executor& executor);

  // Waits for at least one announcement, then takes every one waiting. Announcements lost because
  // the kernel's queue overflowed count as a change too. The error is the receive's text.
  asio::awaitable<Result<void>> next();

 private:
  explicit LinkChanges(asio::posix::stream_descriptor socket) : socket_(std::move(socket)) {}

  asio::posix::stream_descriptor socket_;
};

}  // namespace vlz::net
