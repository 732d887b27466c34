// The options a WebSocket connection's socket carries, read back from the socket the server
// accepted: the usual ones, and those the server is given instead.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "unit/http/http_harness.hpp"

namespace vlz::test {
namespace {

using namespace std::chrono_literals;

// Reads one integer socket option; the value starts at -1 and the EXPECT records any failed
// getsockopt, so the option is named in the failure message and the comparison after it fails too.
int int_option(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, name, &value, &size), 0) << "option " << name;
  return value;
}

// Compares family, port and IPv4 address as stored (network byte order), leaving out the sin_zero
// padding, which need not match.
bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The descriptor of this process whose socket is the other end of `client`: the server's side.
std::optional<int> accepted_end_of(int client) {
  // The client's own two endpoints; the server's end holds the same pair swapped.
  sockaddr_in client_local{};
  sockaddr_in client_peer{};
  socklen_t size = sizeof client_local;
  ::getsockname(client, reinterpret_cast<sockaddr*>(&client_local), &size);
  size = sizeof client_peer;
  ::getpeername(client, reinterpret_cast<sockaddr*>(&client_peer), &size);
  // Only works because the server runs in this process: its accepted descriptor is listed here
  // beside the client's.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    // Descriptors that are not sockets (the directory being iterated, files, pipes) fail here and
    // are skipped.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
    // The listening socket has no peer and is skipped here.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    if (same_endpoint(local, client_peer) && same_endpoint(peer, client_local)) return fd;
  }
  return std::nullopt;
}

struct SocketCase {
  const char* name;
  std::optional<ws::WsSocketOptions> given;  // none: the server's usual ones
  // Expected readings. idle_s and interval_s are in seconds, user_timeout_ms is in milliseconds,
  // and send_buffer_asked is the byte count set on the socket, before the kernel doubles it.
  int idle_s, interval_s, probes, user_timeout_ms, send_buffer_asked, unsent_bytes;
};

class WsSocketOptionsTest : public testing::TestWithParam<SocketCase> {};

TEST_P(WsSocketOptionsTest, TheAcceptedSocketCarriesThem) {
  const SocketCase& c = GetParam();
  // The Usual row has no options, so it checks what a default-constructed WsSocketOptions yields.
  const HttpServer server(fixture_assets(), {}, c.given.value_or(ws::WsSocketOptions{}));

  asio::io_context io;
  asio::ip::tcp::socket client(io);
  client.connect({asio::ip::make_address_v4("127.0.0.1"), server.port});
  asio::write(client, asio::buffer(std::string("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                                               "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")));
  // The 101 answer goes out after the options were set.
  std::string answer;
  asio::read_until(client, asio::dynamic_buffer(answer), "\r\n\r\n");
  // Without a 101 the upgrade did not happen, so the options checked below may never have been
  // set.
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 101 ")) << answer;

  const auto fd = accepted_end_of(client.native_handle());
  ASSERT_TRUE(fd.has_value()) << "the server's end of the connection was not found";
  EXPECT_EQ(int_option(*fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(int_option(*fd, IPPROTO_TCP, TCP_KEEPIDLE), c.idle_s);
  EXPECT_EQ(int_option(*fd, IPPROTO_TCP, TCP_KEEPINTVL), c.interval_s);
  EXPECT_EQ(int_option(*fd, IPPROTO_TCP, TCP_KEEPCNT), c.probes);
  EXPECT_EQ(int_option(*fd, IPPROTO_TCP, TCP_USER_TIMEOUT), c.user_timeout_ms);
  // Linux reports twice what was asked: the other half is its bookkeeping.
  EXPECT_EQ(int_option(*fd, SOL_SOCKET, SO_SNDBUF), 2 * c.send_buffer_asked);
  EXPECT_EQ(int_option(*fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT), c.unsent_bytes);
}

// The Given row's durations become the plain numbers read back: 3s to 3, 1s to 1, and 5'000ms to
// 5000.
INSTANTIATE_TEST_SUITE_P(Cases, WsSocketOptionsTest,
                         testing::Values(SocketCase{"Usual", std::nullopt, 60, 10, 6, 120'000, 192 * 1024, 16 * 1024},
                                         SocketCase{"Given",
                                                    ws::WsSocketOptions{.keepalive_idle = 3s,
                                                                        .keepalive_interval = 1s,
                                                                        .keepalive_probes = 2,
                                                                        .user_timeout = 5'000ms,
                                                                        .send_buffer_bytes = 64 * 1024,
                                                                        .unsent_bytes = 8 * 1024},
                                                    3, 1, 2, 5'000, 64 * 1024, 8 * 1024}),
                         [](const testing::TestParamInfo<SocketCase>& param_info) {
                           // Each row's name becomes its test's suffix, so it must stay a valid
                           // gtest identifier.
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace vlz::test
