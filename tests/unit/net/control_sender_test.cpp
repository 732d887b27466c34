/*
 * Drives send_control_packet against a local UDP socket standing in for a device, and checks what
 * arrives there. It expects the exact bytes as one datagram, a fresh ephemeral source port on each
 * send, errors for an unheld local address or an IPv6 target, and no leaked descriptors. Each send
 * runs its coroutine to completion on its own io_context, so a test sees the finished result
 * before it reads the socket.
 */
#include "net/control_sender.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <vector>

namespace vlz::net {
namespace {

using asio::ip::udp;

const auto kLoopback = asio::ip::address_v4::loopback();

// A UDP socket on 127.0.0.1 (ephemeral port) standing in for a device.
class FakeDevice {
 public:
  // Port 0 lets the kernel choose a free port, and endpoint() reports the port it chose.
  FakeDevice() : socket_(context_, udp::endpoint(kLoopback, 0)) {}

  udp::endpoint endpoint() const { return socket_.local_endpoint(); }

  struct Datagram {
    std::vector<std::uint8_t> bytes;
    udp::endpoint from;
  };

  // Every datagram that arrives within `settle`, so that a late or duplicate one is seen too.
  std::vector<Datagram> received(
      std::chrono::milliseconds settle = std::chrono::milliseconds(100)) {
    std::vector<Datagram> datagrams;
    const auto deadline = std::chrono::steady_clock::now() + settle;
    for (;;) {
      // The wait is recomputed each round and rounded up, so 0.4 ms left becomes a 1 ms poll
      // rather than 0. The loop ends when nothing arrives before the deadline or when the time is
      // spent.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{.fd = socket_.native_handle(), .events = POLLIN, .revents = 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
        return datagrams;

      // 2048 bytes covers the largest packet these tests send, which is 1024 bytes.
      std::vector<std::uint8_t> buffer(2048);
      udp::endpoint from;
      boost::system::error_code error;
      const std::size_t size = socket_.receive_from(asio::buffer(buffer), from, 0, error);
      if (error) {
        ADD_FAILURE() << error.message();
        return datagrams;
      }
      buffer.resize(size);
      datagrams.push_back({std::move(buffer), from});
    }
  }

 private:
  asio::io_context context_;
  udp::socket socket_;
};

std::error_code send(udp::endpoint target, std::span<const std::uint8_t> packet,
                     asio::ip::address_v4 local_ip) {
  // run() returns once the spawned coroutine finishes, and use_future carries its error code, or
  // its exception, out through get().
  asio::io_context context;
  auto outcome =
      asio::co_spawn(context, send_control_packet(target, packet, local_ip), asio::use_future);
  context.run();
  return outcome.get();
}

TEST(ControlSender, FivePacketBytesArriveAsOneDatagramFromAnEphemeralPort) {
  FakeDevice device;
  const std::array<std::uint8_t, 5> packet = {0x02, 0x02, 0x03, 0xe8, 0x00};
  ASSERT_FALSE(send(device.endpoint(), packet, kLoopback));

  const auto datagrams = device.received();
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0].bytes, std::vector<std::uint8_t>(packet.begin(), packet.end()));
  EXPECT_EQ(datagrams[0].from.address(), asio::ip::address(kLoopback));
  EXPECT_NE(datagrams[0].from.port(), 0);
  // A source port unlike the device's shows the packet left through a socket of its own.
  EXPECT_NE(datagrams[0].from.port(), device.endpoint().port());
}

// The kernel picks a random ephemeral port for each new socket, so two sends could by chance
// share one; three sends that all share one would mean the socket is being kept.
TEST(ControlSender, EveryPacketLeavesThroughItsOwnSocket) {
  FakeDevice device;
  const std::array<std::uint8_t, 5> packet = {0x02, 0x05, 0x32, 0x00, 0x00};
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(send(device.endpoint(), packet, kLoopback));

  std::set<std::uint16_t> source_ports;
  for (const auto& datagram : device.received()) source_ports.insert(datagram.from.port());
  EXPECT_GE(source_ports.size(), 2u);
}

TEST(ControlSender, LocalAddressTheHostDoesNotHoldFailsTheBindAndSendsNothing) {
  FakeDevice device;
  const std::array<std::uint8_t, 5> packet = {0x02, 0x01, 0x00, 0x00, 0x01};
  const auto error = send(device.endpoint(), packet, asio::ip::make_address_v4("198.51.100.1"));
  // Binding to an address no local interface holds fails with EADDRNOTAVAIL before anything is
  // sent.
  EXPECT_EQ(error, std::errc::address_not_available) << error.message();
  EXPECT_TRUE(device.received().empty());
}

TEST(ControlSender, PacketsOfOtherLengthsGoOutUnchanged) {
  // These are lengths around five, plus empty and 1024; a zero-length packet must still arrive as
  // one empty datagram.
  for (const std::size_t length : {0u, 1u, 4u, 6u, 1024u}) {
    FakeDevice device;
    std::vector<std::uint8_t> packet(length);
    // i*7+1 gives varied bytes (1, 8, 15, ...), wrapping past 255, so a reorder or a cut shows in
    // the compare.
    for (std::size_t i = 0; i < length; ++i) packet[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_FALSE(send(device.endpoint(), packet, kLoopback)) << length;

    const auto datagrams = device.received();
    ASSERT_EQ(datagrams.size(), 1u) << length;
    EXPECT_EQ(datagrams[0].bytes, packet) << length;
  }
}

// Counts this process's open descriptors by listing the Linux /proc/self/fd directory. The
// iterator's own descriptor is included in both counts alike.
std::size_t open_descriptor_count() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST(ControlSender, SocketIsClosedAfterSuccessAndAfterEveryFailure) {
  FakeDevice device;
  const std::array<std::uint8_t, 5> packet = {0x02, 0x06, 0x01, 0x00, 0x00};
  const auto unheld = asio::ip::make_address_v4("198.51.100.1");
  const udp::endpoint unreachable(asio::ip::address_v6::loopback(), 1312);
  ASSERT_FALSE(send(device.endpoint(), packet, kLoopback));  // first use sets up lazy resources

  const auto before = open_descriptor_count();
  // Each round makes one send that succeeds and two that fail, one on the bind and one on the
  // send, 60 sends in all. A socket left open on any of those paths would raise the count.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(send(device.endpoint(), packet, kLoopback));
    EXPECT_TRUE(send(device.endpoint(), packet, unheld));
    EXPECT_TRUE(send(unreachable, packet, kLoopback));
  }
  EXPECT_EQ(open_descriptor_count(), before);
}

// An IPv6 target parses as a socket address but cannot be reached from an IPv4 socket.
TEST(ControlSender, Ipv6TargetFailsWithTheSendError) {
  const std::array<std::uint8_t, 5> packet = {0x02, 0x04, 0x01, 0x00, 0x00};
  // Only that some error comes back is checked, not which one.
  const auto error = send(udp::endpoint(asio::ip::address_v6::loopback(), 1312), packet, kLoopback);
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace vlz::net
