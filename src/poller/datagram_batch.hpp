#pragma once
// Datagrams taken from a UDP socket many at a time, with recvmmsg: one system call fills up to
// kBatchSize buffers of kDatagramCapacity bytes each and names each datagram's sender. The
// buffers are allocated once and reused for every batch. Owned by one receive task.
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::poller {

class DatagramBatch {
 public:
  static constexpr std::size_t kBatchSize = 32;
  // A longer datagram arrives cut to its first kDatagramCapacity bytes.
  static constexpr std::size_t kDatagramCapacity = 1500;

  DatagramBatch();
  DatagramBatch(const DatagramBatch&) = delete;
  DatagramBatch& operator=(const DatagramBatch&) = delete;

  // Takes what the socket holds, up to one batch, without waiting: the number of datagrams taken,
  // 0 when none is waiting, or the socket's error.
  Result<std::size_t, std::error_code> receive(int socket);

  // Datagram i of the last batch and its sender.
  std::span<const std::uint8_t> datagram(std::size_t i) const;
  asio::ip::udp::endpoint sender(std::size_t i) const;

 private:
  std::vector<std::uint8_t> storage_;
  std::array<iovec, kBatchSize> buffers_{};
  std::array<sockaddr_in, kBatchSize> senders_{};
  std::array<mmsghdr, kBatchSize> messages_{};
};

}  // namespace vlz::poller
