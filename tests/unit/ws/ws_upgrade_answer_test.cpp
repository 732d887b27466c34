// The answer to a WebSocket upgrade on the wire: exactly its three headers, whichever way the
// request came, and the WebSocket layer's own refusal without a Server header either.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "unit/http/http_harness.hpp"

namespace vlz::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kKey = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr std::string_view kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

std::string upgrade_request(bool with_host) {
  std::string text = "GET /ws HTTP/1.1\r\n";
  if (with_host) text += "Host: 127.0.0.1\r\n";
  return text + "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
         std::string(kKey) + "\r\n\r\n";
}

// A masked text frame, as a client sends it.
std::string client_text_frame(std::string_view payload) {
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  std::string frame;
  frame += static_cast<char>(0x81);
  frame += static_cast<char>(0x80 | payload.size());
  frame.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  return frame;
}

// Sends `raw` and reads until the answer's header block and one byte after it have come, the
// connection ends, or 10 s pass.
std::string answer_to(std::uint16_t port, const std::string& raw) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  asio::write(socket, asio::buffer(raw));
  std::string received;
  const auto until = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    const auto end = received.find("\r\n\r\n");
    if (end != std::string::npos && received.size() > end + 4) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd watch{socket.native_handle(), POLLIN, 0};
    if (left <= 0ms || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[4096];
    const ssize_t n = ::recv(socket.native_handle(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    received.append(chunk, static_cast<std::size_t>(n));
  }
  return received;
}

TEST(WsUpgradeAnswer, CarriesExactlyUpgradeConnectionAndAccept) {
  const HttpServer server;
  const struct {
    const char* what;
    std::string raw;
  } cases[] = {
      {"the request alone", upgrade_request(true)},
      {"a frame right behind the request",
       upgrade_request(true) + client_text_frame(R"({"action":"refresh_devices"})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = answer_to(server.port, c.raw);
    ASSERT_NE(bytes, "") << "no answer";
    std::size_t offset = 0;
    const HttpReply reply = parse_reply(bytes, offset, false);
    EXPECT_EQ(reply.status, 101u);
    std::vector<std::string> names = reply.header_names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Sec-WebSocket-Accept", "Upgrade"})) << bytes;
    EXPECT_EQ(reply.header("Sec-WebSocket-Accept"), std::string(kAccept));
    EXPECT_EQ(reply.header("Upgrade"), "websocket");
    EXPECT_EQ(reply.header("Connection"), "upgrade");
    // The greeting follows the answer: writes after the handshake go out as they are.
    ASSERT_LT(offset, bytes.size()) << bytes;
    EXPECT_EQ(static_cast<unsigned char>(bytes[offset]), 0x81u) << "not a text frame after the answer";
  }
}

TEST(WsUpgradeAnswer, TheWebSocketLayersOwnRefusalCarriesNoServerHeader) {
  const HttpServer server;
  // No Host: the handshake checks of the program pass it, the WebSocket layer refuses it.
  const std::string bytes = answer_to(server.port, upgrade_request(false));
  ASSERT_NE(bytes, "") << "no answer";
  std::size_t offset = 0;
  const HttpReply reply = parse_reply(bytes, offset, false);
  EXPECT_EQ(reply.status, 400u) << bytes;
  EXPECT_EQ(reply.header("Server"), std::nullopt) << bytes;
}

}  // namespace
}  // namespace vlz::test
