// The connection deadlines, with short figures: an idle connection is closed, a request that
// trickles in is cut at its deadline, a slow request within it is answered, and a WebSocket
// session is no idle connection. Timers never fire early, so every lower bound on a time is firm;
// the upper bounds only catch a connection that is never closed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "unit/http/http_harness.hpp"

namespace vlz::test {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Longer than any deadline of these tests, by far: a connection still open then is never closed.
constexpr auto kNeverClosed = 8s;

HttpServer server_with(std::chrono::milliseconds idle, std::chrono::milliseconds request) {
  return HttpServer(fixture_assets(),
                    http::WebServerOptions{.machine_name = {}, .deadlines = {.idle = idle, .request = request}});
}

// A client socket on the server that sends and watches for the server's close.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    connected_at = Clock::now();
  }

  // Failures are ignored: a send after the server's close is expected.
  void send(std::string_view bytes) { (void)::send(socket_.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // Collects what comes for up to `limit`; true when the server closed the connection meanwhile.
  bool closed_within(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left <= 0ms) return false;
      pollfd watch{socket_.native_handle(), POLLIN, 0};
      if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(socket_.native_handle(), chunk, sizeof chunk, 0);
      if (n > 0) {
        received.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      closed_ = true;
      closed_at = Clock::now();
    }
    return true;
  }

  Clock::time_point connected_at;
  Clock::time_point closed_at;
  std::string received;

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  bool closed_ = false;
};

TEST(HttpDeadlines, AConnectionThatSendsNothingIsClosedOnceIdleTooLong) {
  const HttpServer server = server_with(300ms, 60s);
  RawClient client(server.port);
  ASSERT_TRUE(client.closed_within(kNeverClosed));
  EXPECT_GE(client.closed_at - client.connected_at, 300ms);
  EXPECT_EQ(client.received, "");
}

TEST(HttpDeadlines, AKeptAliveConnectionIsClosedOnceIdleTooLongAfterItsAnswer) {
  const HttpServer server = server_with(1000ms, 60s);
  RawClient client(server.port);
  const auto sent = Clock::now();
  client.send(http_request("GET", "/api/devices", {}, {}, true));
  ASSERT_TRUE(client.closed_within(kNeverClosed));
  EXPECT_GE(client.closed_at - sent, 1000ms);
  ASSERT_NE(client.received, "") << "closed without an answer";
  std::size_t offset = 0;
  const HttpReply reply = parse_reply(client.received, offset, false);
  EXPECT_EQ(reply.body, "[]");
  EXPECT_EQ(reply.header("Connection"), std::nullopt) << "the answer itself ended the connection";
}

TEST(HttpDeadlines, ARequestThatTricklesInIsCutAtItsDeadlineUnanswered) {
  // Each line comes well within the idle time: only the request's own deadline can end it.
  const HttpServer server = server_with(2000ms, 800ms);
  RawClient client(server.port);
  const auto first_byte = Clock::now();
  client.send("GET /api/devices HTTP/1.1\r\n");
  const auto until = first_byte + kNeverClosed;
  bool closed = false;
  while (!closed && Clock::now() < until) {
    client.send("X-Slow: 1\r\n");
    closed = client.closed_within(50ms);
  }
  ASSERT_TRUE(closed) << "a request never finished keeps its connection";
  EXPECT_GE(client.closed_at - first_byte, 800ms);
  EXPECT_EQ(client.received, "");
}

TEST(HttpDeadlines, ARequestSlowerThanTheIdleTimeButWithinItsDeadlineIsAnswered) {
  const HttpServer server = server_with(1000ms, 20s);
  RawClient client(server.port);
  const std::string request = http_request("GET", "/api/devices");
  const std::size_t piece = request.size() / 6 + 1;
  for (std::size_t at = 0; at < request.size(); at += piece) {
    client.send(std::string_view(request).substr(at, piece));
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(client.closed_within(kNeverClosed));
  ASSERT_NE(client.received, "") << "closed without an answer";
  std::size_t offset = 0;
  const HttpReply reply = parse_reply(client.received, offset, false);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "[]");
}

TEST(HttpDeadlines, AnAnswerGoesOutAtThePaceItsClientReadsIt) {
  // Far more than the socket buffers hold, so the answer waits for a client that reads late.
  static const std::string big(8 << 20, 'x');
  static const http::EmbeddedAsset table[] = {{"big.js", big}};
  const HttpServer server(table,
                          http::WebServerOptions{.machine_name = {}, .deadlines = {.idle = 1000ms, .request = 1000ms}});
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.open(asio::ip::tcp::v4());
  socket.set_option(asio::socket_base::receive_buffer_size(4096));
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), server.port});
  asio::write(socket, asio::buffer(http_request("GET", "/big.js")));
  // Longer than both deadlines before the first byte is read.
  std::this_thread::sleep_for(2500ms);
  std::string received;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(received), ec);
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received.substr(0, 200);
  const auto header_end = received.find("\r\n\r\n");
  ASSERT_NE(header_end, std::string::npos);
  EXPECT_EQ(received.size() - header_end - 4, big.size()) << "the answer was cut";
}

// Reads the next text frame, or nullopt when none comes within the limit.
std::optional<std::string> next_frame(asio::io_context& io, websocket::stream<beast::tcp_stream>& ws,
                                      std::chrono::milliseconds limit) {
  beast::flat_buffer buffer;
  std::optional<boost::system::error_code> result;
  ws.async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
  io.restart();
  io.run_for(limit);
  if (!result) {
    beast::get_lowest_layer(ws).socket().close();
    io.restart();
    io.run();
    return std::nullopt;
  }
  if (*result) return std::nullopt;
  return beast::buffers_to_string(buffer.cdata());
}

TEST(HttpDeadlines, AWebSocketSessionIsNoIdleConnection) {
  const HttpServer server = server_with(1000ms, 1000ms);
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).connect({asio::ip::make_address_v4("127.0.0.1"), server.port});
  ws.handshake("127.0.0.1", "/ws");
  std::optional<std::string> frame;
  do {
    frame = next_frame(io, ws, kNeverClosed);
    ASSERT_TRUE(frame) << "the greeting did not come";
  } while (frame->find("\"ChannelNamesSnapshot\"") == std::string::npos);

  // Silence on both sides, longer than both deadlines together.
  std::this_thread::sleep_for(2500ms);
  ws.text(true);
  ws.write(asio::buffer(std::string_view(R"({"action":"refresh_devices"})")));
  frame = next_frame(io, ws, kNeverClosed);
  ASSERT_TRUE(frame) << "the session was cut";
  EXPECT_NE(frame->find("\"DeviceList\""), std::string::npos) << *frame;
}

}  // namespace
}  // namespace vlz::test
