// The router against the running server on loopback: every route with every kind of method, the
// 405 answers and their Allow header, exact paths falling back to the front-end, HEAD answers
// without a body, and the 400 of a name that is not UTF-8.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "log/log.hpp"
#include "unit/http/http_harness.hpp"

namespace vlz::test {
namespace {

// Binary mode keeps the bytes as they are on disk, so the served index can be compared with this
// string byte for byte.
std::string fixture_file(const char* path) {
  std::ifstream in(fixture_dir() / path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Expected Content-Type values, compared as whole strings, parameters included.
constexpr const char* kJson = "application/json";
constexpr const char* kPlain = "text/plain; charset=utf-8";

// One row of the route table test: `allow` and `content_type` set to nullptr mean the header must
// be absent, and `body` also fixes the expected Content-Length, so a 405 row with "" expects
// "Content-Length: 0".
struct RouteCase {
  const char* method;
  const char* target;
  unsigned status;
  const char* allow;         // nullptr: no Allow header
  const char* content_type;  // nullptr: no Content-Type header
  std::string body;          // the whole body of a GET-like answer ("" for 405)
};

class HttpRouter : public ::testing::Test {
 protected:
  HttpRouter() { server.set_interfaces({test_iface("eth0", "10.0.0.1")}); }
  HttpServer server;
};

TEST_F(HttpRouter, AnswersEveryRouteAndMethod) {
  const std::string index = fixture_file("index.html");
  const std::string interfaces =
      R"([{"name":"eth0","ip":"10.0.0.1","mac":"02:00:00:00:00:01","is_up":true,"is_loopback":false}])";
  // A route matches only its exact path, whatever the method. A trailing slash, other case or
  // unknown path falls back to the front-end index. A wrong method on a route or on the fallback
  // is a 405 whose Allow lists that route's methods. The query is dropped before matching, so
  // "/api/state?verbose=1" answers as "/api/state". A GET on /ws without an upgrade header is a
  // plain-text 400.
  const RouteCase cases[] = {
      {"GET", "/api/interfaces", 200, nullptr, kJson, interfaces},
      {"POST", "/api/interfaces", 405, "GET,HEAD", nullptr, ""},
      {"GET", "/api/devices", 200, nullptr, kJson, "[]"},
      {"POST", "/api/devices", 405, "GET,HEAD", nullptr, ""},
      {"DELETE", "/api/devices", 405, "GET,HEAD", nullptr, ""},
      {"GET", "/api/state", 200, nullptr, kJson,
       R"({"devices":[],"interfaces":)" + interfaces + R"(,"active_interface":null})"},
      {"GET", "/api/state?verbose=1", 200, nullptr, kJson,
       R"({"devices":[],"interfaces":)" + interfaces + R"(,"active_interface":null})"},
      {"OPTIONS", "/api/state", 405, "GET,HEAD", nullptr, ""},
      {"PUT", "/api/state", 405, "GET,HEAD", nullptr, ""},
      {"GET", "/api/interfaces/eth0/activate", 405, "POST", nullptr, ""},
      {"PUT", "/api/interfaces/eth0/activate", 405, "POST", nullptr, ""},
      {"POST", "/api/interfaces/eth0/activate/", 405, "GET,HEAD", nullptr, ""},
      {"GET", "/api/interfaces/eth0/activate/", 200, nullptr, "text/html", index},
      {"POST", "/api/interfaces//activate", 405, "GET,HEAD", nullptr, ""},
      {"POST", "/ws", 405, "GET,HEAD", nullptr, ""},
      {"GET", "/ws", 400, nullptr, kPlain, "Connection header did not include 'upgrade'"},
      {"GET", "/api/devices/", 200, nullptr, "text/html", index},
      {"GET", "/API/devices", 200, nullptr, "text/html", index},
      {"GET", "/api/other", 200, nullptr, "text/html", index},
      {"GET", "/ws/", 200, nullptr, "text/html", index},
      {"GET", "/", 200, nullptr, "text/html", index},
      {"POST", "/", 405, "GET,HEAD", nullptr, ""},
      {"PUT", "/sw.js", 405, "GET,HEAD", nullptr, ""},
      {"PATCH", "/api/other", 405, "GET,HEAD", nullptr, ""},
      {"BREW", "/", 405, "GET,HEAD", nullptr, ""},
  };
  // Each request goes out on a connection of its own with "Connection: close", so one case's
  // answer cannot spill into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const HttpReply reply = server.send(http_request(c.method, c.target));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("Allow"), c.allow ? std::optional<std::string>(c.allow) : std::nullopt);
    EXPECT_EQ(reply.header("Content-Type"), c.content_type ? std::optional<std::string>(c.content_type) : std::nullopt);
    EXPECT_EQ(reply.body, c.body);
    // Checked on every row: even a 405 with an empty body must state its length.
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
  }
}

// The capture at debug level lets the test count handler runs, so it can show that HEAD goes
// through the same handler as GET.
TEST_F(HttpRouter, HeadAnswersTheGetHeadersWithoutABody) {
  const log::ScopedCapture capture("vl_zaderivezu::web=debug");
  // Covers the JSON routes, an embedded asset and two front-end fallbacks, one of them a deep link
  // with no asset of its own.
  for (const char* target : {"/api/interfaces", "/api/devices", "/api/state", "/sw.js", "/deep/link", "/"}) {
    SCOPED_TRACE(target);
    const HttpReply get = server.send(http_request("GET", target));
    const HttpReply head = server.send(http_request("HEAD", target));
    EXPECT_EQ(head.status, get.status);
    // Headers are compared in order and in full, so a HEAD answer must carry the same
    // Content-Length as the GET.
    EXPECT_EQ(head.headers, get.headers);
    EXPECT_EQ(head.body, "");
    // send_request parses a request starting with "HEAD " without a body, so any body bytes the
    // server wrote would land in after_body.
    EXPECT_EQ(head.after_body, "") << "a HEAD answer carried a body";
    // Without a non-empty GET body, the empty HEAD body above would prove nothing.
    EXPECT_GT(get.body.size(), 0u);
  }
  // The handler ran in full for HEAD too: once for the GET, once for the HEAD.
  EXPECT_EQ(capture.with_message("REST: GET /api/devices").size(), 2u);
  EXPECT_EQ(capture.with_message("REST: GET /api/state").size(), 2u);
}

// HEAD on /ws is answered 405 with a plain-text type, yet no body bytes follow. HEAD on the
// activation route is a 405 whose Allow names only POST.
TEST_F(HttpRouter, HeadOnWebSocketAndWrongMethodsCarryNoBody) {
  const HttpReply ws = server.send(http_request("HEAD", "/ws"));
  EXPECT_EQ(ws.status, 405u);
  EXPECT_EQ(ws.header("Content-Type"), kPlain);
  EXPECT_EQ(ws.after_body, "");
  const HttpReply activate = server.send(http_request("HEAD", "/api/interfaces/eth0/activate"));
  EXPECT_EQ(activate.status, 405u);
  EXPECT_EQ(activate.header("Allow"), "POST");
  EXPECT_EQ(activate.after_body, "");
}

TEST_F(HttpRouter, ANameThatIsNotUtf8IsABadRequestWithoutAnyEvent) {
  const log::ScopedCapture capture("trace");
  // Each name percent-decodes to bytes that are not valid UTF-8; the last one checked is the one
  // the test names.
  for (const char* name : {"%FF", "eth%C3", "%C0%AF", "%ED%A0%80"}) {
    SCOPED_TRACE(name);
    const HttpReply reply = server.send(http_request("POST", std::string("/api/interfaces/") + name + "/activate"));
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.header("Content-Type"), kPlain);
    EXPECT_TRUE(reply.body.starts_with("Invalid URL: ")) << reply.body;
  }
  // Capturing at trace level and finding nothing shows that a bad name logs nothing at any level.
  EXPECT_TRUE(capture.events().empty());
  // No activation took place: the state's active interface is still unset.
  EXPECT_EQ(server.state->get_active_interface(), std::nullopt);
  // The method is checked first: a GET is still a 405.
  EXPECT_EQ(server.send(http_request("GET", "/api/interfaces/%FF/activate")).status, 405u);
}

}  // namespace
}  // namespace vlz::test
