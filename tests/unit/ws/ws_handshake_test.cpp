/*
 * Tests the WebSocket upgrade checks and the removal of Server lines from a handshake answer.
 * check_ws_handshake returns a rejection response, or nothing when the request may be upgraded.
 * The first test starts from a passing request and changes one thing per case, so each expected
 * status and body shows which check fired. The second test feeds raw answer bytes to
 * ws::without_server_header and compares the bytes it keeps.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/ws_handshake.hpp"
#include "ws/link_transport.hpp"

namespace vlz::http {
namespace {

// Every header the checks look for, each with an accepted value, so that a case altering one field
// tests that check alone.
Request upgrade_request() {
  Request r{beast_http::verb::get, "/ws", 11};
  r.set(beast_http::field::host, "127.0.0.1:8080");
  r.set(beast_http::field::connection, "Upgrade");
  r.set(beast_http::field::upgrade, "websocket");
  r.set(beast_http::field::sec_websocket_version, "13");
  r.set(beast_http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  return r;
}

TEST(WsHandshake, RejectsInTheOrderOfTheChecks) {
  struct Case {
    const char* name;
    std::function<void(Request&)> change;
    std::optional<beast_http::status> status;  // nullopt: passes
    std::string body;
  };
  // Each case's status and body show which check fires; where two faults meet, the body names the
  // earlier check.
  const std::vector<Case> cases = {
      {"a complete request", [](Request&) {}, std::nullopt, ""},
      {"letter case of the tokens",
       [](Request& r) {
         // Tokens match in any letter case, and upgrade may be one token of a comma-separated
         // list.
         r.set(beast_http::field::connection, "keep-alive, UPGRADE");
         r.set(beast_http::field::upgrade, "WebSocket");
       },
       std::nullopt, ""},
      {"HEAD", [](Request& r) { r.method(beast_http::verb::head); }, beast_http::status::method_not_allowed,
       "Request method must be `GET`"},
      {"POST, also without any other header",
       [](Request& r) {
         // A fresh POST with no headers still gets the method error, so the method is checked
         // before any header.
         r = Request{beast_http::verb::post, "/ws", 11};
       },
       beast_http::status::method_not_allowed, "Request method must be `GET`"},
      {"no Connection", [](Request& r) { r.erase(beast_http::field::connection); }, beast_http::status::bad_request,
       "Connection header did not include 'upgrade'"},
      {"Connection without the token", [](Request& r) { r.set(beast_http::field::connection, "keep-alive, upgrades"); },
       beast_http::status::bad_request, "Connection header did not include 'upgrade'"},
      {"no Upgrade", [](Request& r) { r.erase(beast_http::field::upgrade); }, beast_http::status::bad_request,
       "`Upgrade` header did not include 'websocket'"},
      {"another Upgrade", [](Request& r) { r.set(beast_http::field::upgrade, "websocket2"); },
       beast_http::status::bad_request, "`Upgrade` header did not include 'websocket'"},
      {"no version", [](Request& r) { r.erase(beast_http::field::sec_websocket_version); },
       beast_http::status::bad_request, "`Sec-WebSocket-Version` header did not include '13'"},
      {"version 8", [](Request& r) { r.set(beast_http::field::sec_websocket_version, "8"); },
       beast_http::status::bad_request, "`Sec-WebSocket-Version` header did not include '13'"},
      {"no key", [](Request& r) { r.erase(beast_http::field::sec_websocket_key); }, beast_http::status::bad_request,
       "`Sec-WebSocket-Key` header missing"},
      {"no key and no version: the version is checked first",
       [](Request& r) {
         r.erase(beast_http::field::sec_websocket_key);
         r.erase(beast_http::field::sec_websocket_version);
       },
       beast_http::status::bad_request, "`Sec-WebSocket-Version` header did not include '13'"},
      {"HTTP/1.0 cannot switch protocols", [](Request& r) { r.version(10); }, beast_http::status::upgrade_required,
       "WebSocket request couldn't be upgraded since no upgrade state was present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = upgrade_request();
    c.change(request);
    auto rejected = check_ws_handshake(request);
    // A rejection exists exactly when the case expects a status; with none, the loop moves to the
    // next case.
    ASSERT_EQ(rejected.has_value(), c.status.has_value());
    if (!rejected) continue;
    EXPECT_EQ(rejected->result(), *c.status);
    EXPECT_EQ(rejected->body(), c.body);
    // Every rejection carries a UTF-8 plain-text body and a Content-Length equal to that body's
    // byte count.
    EXPECT_EQ((*rejected)[beast_http::field::content_type], "text/plain; charset=utf-8");
    EXPECT_EQ((*rejected)[beast_http::field::content_length], std::to_string(c.body.size()));
  }
}

// Only whole Server lines of the header block go; nothing else is touched.
TEST(WsHandshake, TheAnswerLosesItsServerLinesOnly) {
  // A line goes only when its name is exactly Server, in any letter case, and it sits in the
  // header block before the first empty line.
  const struct {
    const char* what;
    std::string_view answer;
    std::string_view kept;
  } cases[] = {
      {"the handshake answer",
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nServer: Boost.Beast/300\r\n\r\n",
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n"},
      {"any letter case, first and last", "HTTP/1.1 400 Bad Request\r\nserver: a\r\nX: 1\r\nSERVER:b\r\n\r\nbody",
       "HTTP/1.1 400 Bad Request\r\nX: 1\r\n\r\nbody"},
      {"look-alikes stay", "HTTP/1.1 101 OK\r\nX-Server: 1\r\nServers: 2\r\nVia: Server: 3\r\n\r\n",
       "HTTP/1.1 101 OK\r\nX-Server: 1\r\nServers: 2\r\nVia: Server: 3\r\n\r\n"},
      {"the body is not headers", "HTTP/1.1 400 Bad Request\r\n\r\nServer: 1\r\n",
       "HTTP/1.1 400 Bad Request\r\n\r\nServer: 1\r\n"},
      {"an answer cut short", "HTTP/1.1 101 OK\r\nServer: a\r\nServ", "HTTP/1.1 101 OK\r\nServ"},
      {"no line end at all", "HTTP/1.1 101", "HTTP/1.1 101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A cut-short answer still loses its complete Server line, while a partial name with no line
    // end stays.
    EXPECT_EQ(ws::without_server_header(c.answer), c.kept);
  }
}

}  // namespace
}  // namespace vlz::http
