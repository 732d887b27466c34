/*
 * Keeps one contiguous buffer split into kBatchSize slots of kDatagramCapacity bytes, each with
 * its own iovec and sender address. receive rebuilds the mmsghdr headers to point at these slots
 * and calls recvmmsg. datagram and sender then read slot i, which only means something below the
 * count the last receive returned.
 */
#include "poller/datagram_batch.hpp"

#include <arpa/inet.h>

#include <cerrno>

namespace vlz::poller {

DatagramBatch::DatagramBatch() : storage_(kBatchSize * kDatagramCapacity) {
  for (std::size_t i = 0; i < kBatchSize; ++i) {
    buffers_[i] = iovec{storage_.data() + i * kDatagramCapacity, kDatagramCapacity};
  }
}

Result<std::size_t, std::error_code> DatagramBatch::receive(int socket) {
  // recvmmsg writes the lengths back into the headers, so they are set up again for every batch.
  for (std::size_t i = 0; i < kBatchSize; ++i) {
    messages_[i] = mmsghdr{};
    messages_[i].msg_hdr.msg_iov = &buffers_[i];
    messages_[i].msg_hdr.msg_iovlen = 1;
    messages_[i].msg_hdr.msg_name = &senders_[i];
    messages_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
  }
  const int taken = ::recvmmsg(socket, messages_.data(), kBatchSize, MSG_DONTWAIT, nullptr);
  if (taken >= 0) return static_cast<std::size_t>(taken);
  // An empty socket is not an error here: EAGAIN becomes a count of 0.
  if (errno == EAGAIN || errno == EWOULDBLOCK) return std::size_t{0};
  return fail(std::error_code(errno, std::system_category()));
}

std::span<const std::uint8_t> DatagramBatch::datagram(std::size_t i) const {
  // msg_len holds the bytes recvmmsg wrote into slot i, never more than kDatagramCapacity.
  return {storage_.data() + i * kDatagramCapacity, messages_[i].msg_len};
}

asio::ip::udp::endpoint DatagramBatch::sender(std::size_t i) const {
  const sockaddr_in& from = senders_[i];
  return {asio::ip::address_v4(ntohl(from.sin_addr.s_addr)), ntohs(from.sin_port)};
}

}  // namespace vlz::poller
