// The cross-origin check in front of the running server: the rule's table on a REST route, on
// /ws and on a 405 answer, its 403 answer and its log event.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log/log.hpp"
#include "unit/http/http_harness.hpp"
#include "util/constants.hpp"

namespace vlz::test {
namespace {

struct OriginRow {
  std::optional<std::string> origin;
  std::optional<std::string> host;
  bool passes;
};

// The rule's table as a browser or a forger can send it. An Origin with a byte 0x01 is not
// included: the HTTP parser refuses such a request before any route (the pure table covers it).
const OriginRow kRows[] = {
    {std::nullopt, "192.168.1.20:8080", true},
    {std::nullopt, std::nullopt, true},
    {std::string("http://evil\x80.example"), "192.168.1.20:8080", true},
    {"null", "192.168.1.20:8080", false},
    {std::string(kPageScheme) + "://localhost", std::nullopt, true},
    {"http://localhost:5173", "192.168.1.20:8080", true},
    {"http://LocalHost", std::nullopt, true},
    {"http://127.0.0.1:3000", std::nullopt, true},
    {"https://" + std::string(kPageHost), std::nullopt, true},
    {"http://192.168.1.20:8080", "192.168.1.20:8080", true},
    {"http://192.168.1.20:8080/x/y", "192.168.1.20:8080", true},
    {"http://192.168.1.20:8080", "192.168.1.20", false},
    {"http://192.168.1.20", "192.168.1.20:80", false},
    {"http://192.168.1.99:8080", "192.168.1.20:8080", false},
    {"http://192.168.1.20:8080", std::nullopt, false},
    {"http://localhost.lan", "192.168.1.20:8080", false},
    {"http://127.0.0.2", "192.168.1.20:8080", false},
    {"http://[::1]:8080", "[::1]:8080", true},
    {"http://[::1]:8080", "localhost:8080", false},
    {"http://", "", true},
    {"ftp://localhost", std::nullopt, true},
    {"http://MyPC:8080", "mypc:8080", true},
    // A page of another site under a name pointed at this machine.
    {"http://evil.example:8080", "evil.example:8080", false},
};

// The server of these tests runs on a machine called MyPC.
HttpServer server_on_mypc() {
  return HttpServer(fixture_assets(), http::WebServerOptions{.machine_name = "MyPC", .deadlines = {}});
}

Headers headers_of(const OriginRow& row) {
  Headers headers;
  if (row.host) headers.emplace_back("Host", *row.host);
  if (row.origin) headers.emplace_back("Origin", *row.origin);
  return headers;
}

TEST(OriginHttp, TheTableHoldsOnRestWebSocketAndMethodNotAllowed) {
  const HttpServer server = server_on_mypc();
  const struct {
    const char* method;
    const char* target;
    unsigned status_when_passed;
  } requests[] = {
      {"GET", "/api/state", 200},
      {"GET", "/ws", 400},  // no upgrade headers: the handshake check answers after the origin check
      {"POST", "/api/state", 405},
      {"DELETE", "/index.html", 405},
  };
  for (const auto& row : kRows) {
    for (const auto& r : requests) {
      SCOPED_TRACE(std::string(r.method) + " " + r.target + " Origin: " + row.origin.value_or("(absent)") +
                   " Host: " + row.host.value_or("(absent)"));
      const HttpReply reply = server.send(http_request(r.method, r.target, headers_of(row)));
      if (row.passes) {
        EXPECT_EQ(reply.status, r.status_when_passed);
      } else {
        EXPECT_EQ(reply.status, 403u);
        EXPECT_EQ(reply.body, "cross-origin request rejected");
        EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(reply.header("Allow"), std::nullopt);
        EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), std::nullopt);
      }
    }
  }
}

TEST(OriginHttp, ARejectionIsLoggedWithTheOriginAndThePath) {
  const HttpServer server;
  const log::ScopedCapture capture("trace");
  const HttpReply reply = server.send(
      http_request("GET", "/api/devices?x=1", {{"Host", "192.168.1.20:8080"}, {"Origin", "http://evil.example"}}));
  EXPECT_EQ(reply.status, 403u);
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u) << "the handler must not run";
  EXPECT_EQ(events[0].level, log::Level::Warn);
  EXPECT_EQ(events[0].target, "vl_zaderivezu::web");
  EXPECT_EQ(events[0].message, "Rejected cross-origin request");
  EXPECT_EQ(events[0].fields, (std::vector<std::pair<std::string, std::string>>{{"origin", "http://evil.example"},
                                                                                {"path", "/api/devices"}}));
}

TEST(OriginHttp, OnlyTheFirstOriginAndHostHeadersCount) {
  const HttpServer server;
  const Headers origin_b_then_a = {
      {"Host", "a.local:1"}, {"Origin", "http://b.local:1"}, {"Origin", "http://a.local:1"}};
  const Headers origin_a_then_b = {
      {"Host", "a.local:1"}, {"Origin", "http://a.local:1"}, {"Origin", "http://b.local:1"}};
  const Headers host_b_then_a = {{"Host", "b.local:1"}, {"Host", "a.local:1"}, {"Origin", "http://a.local:1"}};
  EXPECT_EQ(server.get("/api/state", origin_b_then_a).status, 403u);
  EXPECT_EQ(server.get("/api/state", origin_a_then_b).status, 200u);
  EXPECT_EQ(server.get("/api/state", host_b_then_a).status, 403u);
}

TEST(OriginHttp, AWebSocketUpgradeFromAForeignPageIsRefusedBeforeTheHandshakeChecks) {
  const HttpServer server;
  const Headers upgrade = {{"Host", "192.168.1.20:8080"},   {"Origin", "http://evil.example"},
                           {"Connection", "Upgrade"},       {"Upgrade", "websocket"},
                           {"Sec-WebSocket-Version", "13"}, {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  const HttpReply reply = server.get("/ws", upgrade);
  EXPECT_EQ(reply.status, 403u);
  EXPECT_EQ(reply.body, "cross-origin request rejected");
  EXPECT_EQ(server.send(http_request("HEAD", "/ws", upgrade)).status, 403u);
}

}  // namespace
}  // namespace vlz::test
