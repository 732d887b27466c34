// The listener and its connections: the listening event, a port that is taken, keep-alive and
// pipelined requests, HTTP/1.0, the request limits, and clients served side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>

#include "http/http_connection.hpp"
#include "log/log.hpp"
#include "unit/http/http_harness.hpp"

namespace vlz::test {
namespace {

using namespace std::chrono_literals;

// The harness constructor polls the io_context up to the first accept, so the single listening
// event is already captured when the constructor returns.
TEST(HttpServer, LogsWhereItListens) {
  const log::ScopedCapture capture("vl_zaderivezu::web=info");
  const HttpServer server;
  const auto events = capture.with_message("Web server listening — PWA available on LAN");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Info);
  EXPECT_EQ(events[0].target, "vl_zaderivezu::web");
  // The logged address is the loopback address with the ephemeral port the harness bound.
  EXPECT_EQ(events[0].field("address"), "127.0.0.1:" + std::to_string(server.port));
}

TEST(HttpServer, APortInUseFailsAtOnceWithTheSystemsError) {
  const log::ScopedCapture capture("trace");
  asio::io_context io;
  // A listener on the loopback address holds the port against the wildcard bind.
  asio::ip::tcp::acceptor taken(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::uint16_t port = taken.local_endpoint().port();

  auto events = std::make_shared<wire::EventChannel>();
  auto state = state::AppState::create({}, events);
  auto served = asio::co_spawn(
      io, http::serve_web(state, port, fixture_assets(), ws::start_ws_service(state, events, io.get_executor())),
      asio::use_future);
  // run_for bounds the wait. If serve_web never finished, the future would not be ready and the
  // assert below would fail instead of the test hanging.
  io.run_for(5s);
  ASSERT_EQ(served.wait_for(0s), std::future_status::ready);
  const Result<void> result = served.get();
  ASSERT_FALSE(result.ok());
  // The error is carried as the system's message text for address_in_use.
  EXPECT_EQ(result.error(), std::make_error_code(std::errc::address_in_use).message());
  EXPECT_TRUE(capture.with_message("Web server listening — PWA available on LAN").empty());
}

TEST(HttpServer, KeepsTheConnectionForPipelinedRequests) {
  const HttpServer server;
  // All three requests go out in one write. Only the last lacks keep-alive, so the server closes
  // after it and exchange_bytes returns.
  const std::string raw = http_request("GET", "/sw.js", {}, {}, true) +
                          http_request("HEAD", "/api/devices", {}, {}, true) + http_request("GET", "/api/devices", {});
  const std::string bytes = exchange_bytes(server.port, raw);
  std::size_t offset = 0;
  const HttpReply first = parse_reply(bytes, offset, false);
  // Parsed as a HEAD answer: its Content-Length of 2 describes the "[]" of a GET, but no body
  // follows.
  const HttpReply second = parse_reply(bytes, offset, true);
  const HttpReply third = parse_reply(bytes, offset, false);
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(first.header("Content-Type"), "text/javascript");
  EXPECT_EQ(first.header("Connection"), std::nullopt);
  EXPECT_EQ(second.status, 200u);
  EXPECT_EQ(second.header("Content-Length"), "2");
  EXPECT_EQ(third.body, "[]");
  EXPECT_EQ(third.header("Connection"), "close");
  // Every byte received belongs to one of the three answers.
  EXPECT_EQ(offset, bytes.size());
}

TEST(HttpServer, AnswersHttp10InKindAndClosesUnlessAskedToKeepAlive) {
  const HttpServer server;
  // An HTTP/1.0 request without a Connection header is answered in HTTP/1.0, and the connection is
  // closed after it.
  const std::string bytes = exchange_bytes(server.port, "GET /api/devices HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(bytes.starts_with("HTTP/1.0 200 OK\r\n")) << bytes;
  std::size_t offset = 0;
  EXPECT_EQ(parse_reply(bytes, offset, false).body, "[]");

  const std::string kept = exchange_bytes(server.port,
                                          "GET /api/devices HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                                          "GET /api/devices HTTP/1.0\r\n\r\n");
  offset = 0;
  // A keep-alive request gets "Connection: keep-alive" back and its connection serves the second
  // request, which then closes it.
  EXPECT_EQ(parse_reply(kept, offset, false).header("Connection"), "keep-alive");
  EXPECT_EQ(parse_reply(kept, offset, false).body, "[]");
}

TEST(HttpServer, IgnoresTheBodyOfARequest) {
  const HttpServer server;
  // The 1000-byte body is consumed even though it is never used. Were it left unread, its bytes
  // would be parsed as the start of the GET.
  const std::string raw = http_request("POST", "/api/interfaces/nosuch/activate", {}, std::string(1000, 'x'), true) +
                          http_request("GET", "/api/devices");
  const std::string bytes = exchange_bytes(server.port, raw);
  std::size_t offset = 0;
  // The harness lists no interfaces unless a test sets them, so "nosuch" is reported as not found.
  EXPECT_EQ(parse_reply(bytes, offset, false).body, "Interface 'nosuch' not found");
  EXPECT_EQ(parse_reply(bytes, offset, false).body, "[]") << "the body was taken for the next request";
}

TEST(HttpServer, ClosesAConnectionWhoseRequestBreaksTheLimits) {
  const HttpServer server;
  // The filler alone is as long as the header limit, so the whole header block exceeds it. Such a
  // request gets no answer at all, only a close.
  const std::string huge_header = http_request("GET", "/", {{"X-Filler", std::string(http::kRequestHeaderLimit, 'a')}});
  EXPECT_EQ(exchange_bytes(server.port, huge_header), "");
  const std::string huge_body =
      http_request("POST", "/api/interfaces/eth0/activate", {}, std::string(http::kRequestBodyLimit + 1, 'b'));
  EXPECT_EQ(exchange_bytes(server.port, huge_body), "");
  const std::string garbage = "\x16\x03\x01 not http\r\n\r\n";
  EXPECT_EQ(exchange_bytes(server.port, garbage), "");
  // The server itself carries on.
  EXPECT_EQ(server.get("/api/devices").body, "[]");
  // Just under the limits is fine.
  const std::string large_body =
      http_request("POST", "/api/interfaces/eth0/activate", {}, std::string(http::kRequestBodyLimit, 'b'));
  // Any parsed answer, here a 500, shows that a body of exactly the limit was read and handled,
  // unlike the empty results above.
  EXPECT_EQ(server.send(large_body).status, 500u);
}

TEST(HttpServer, ASlowClientDoesNotHoldUpAnother) {
  const HttpServer server;
  asio::io_context io;
  asio::ip::tcp::socket slow(io);
  slow.connect({asio::ip::make_address_v4("127.0.0.1"), server.port});
  // The request is left unfinished (no blank line), so its connection sits waiting for the rest of
  // the headers while the other client is served.
  asio::write(slow, asio::buffer(std::string_view("GET /api/devices HTTP/1.1\r\nHost: x\r\n")));

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(server.get("/api/state").status, 200u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

  asio::write(slow, asio::buffer(std::string_view("Connection: close\r\n\r\n")));
  std::string rest;
  boost::system::error_code ec;
  // The read runs until the server closes; the end-of-stream error lands in ec and is deliberately
  // not checked.
  asio::read(slow, asio::dynamic_buffer(rest), ec);
  std::size_t offset = 0;
  EXPECT_EQ(parse_reply(rest, offset, false).body, "[]");
}

}  // namespace
}  // namespace vlz::test
