// The front-end fallback against the running server: the edge cases of serving from the embedded
// table, content types, HEAD, no caching headers, and a table without index.html.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "unit/http/http_harness.hpp"

namespace vlz::test {
namespace {

// Reads a fixture file in binary, so its bytes compare exactly with a reply body.
std::string fixture_file(const std::string& path) {
  std::ifstream in(fixture_dir() / path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetServing, AnswersEveryPathFromTheTable) {
  // The server here serves the fixture front-end, so every expected body is a fixture file.
  const HttpServer server;
  const struct {
    const char* target;
    const char* file;  // the file whose bytes come back
    const char* content_type;
  } cases[] = {
      {"/", "index.html", "text/html"},
      {"//", "index.html", "text/html"},
      {"///", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index.html?v=2&x", "index.html", "text/html"},
      {"//sw.js", "sw.js", "text/javascript"},
      {"/sw.js", "sw.js", "text/javascript"},
      {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
      {"/fonts/frankfum.woff2", "fonts/frankfum.woff2", "font/woff2"},
      {"/assets/index-Fx1.js", "assets/index-Fx1.js", "text/javascript"},
      {"/assets/index-Fx1.css", "assets/index-Fx1.css", "text/css"},
      {"/assets\\index-Fx1.js", "assets/index-Fx1.js", "text/javascript"},
      {"/update-procedure/manual_update.html", "update-procedure/manual_update.html", "text/html"},
      {"/notes.txt", "notes.txt", "text/plain"},
      {"/LICENSE", "LICENSE", "application/octet-stream"},
      // Not in the table: the application's page.
      {"/INDEX.HTML", "index.html", "text/html"},
      {"/fonts/", "index.html", "text/html"},
      {"/update-procedure/", "index.html", "text/html"},
      {"/devices/10.0.0.5/channel/3", "index.html", "text/html"},
      {"/sw%2Ejs", "index.html", "text/html"},
      {"/sw.js/", "index.html", "text/html"},
      {"/fonts/missing.woff2", "index.html", "text/html"},
      {"/api/other", "index.html", "text/html"},
  };
  // Repeated leading slashes collapse, the query is ignored and a backslash stands for a slash.
  // Any path not in the table, whether through case, a trailing slash, a percent escape or a
  // folder, gets index.html with status 200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpReply reply = server.get(c.target);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.header("Content-Type"), c.content_type);
    EXPECT_EQ(reply.body, fixture_file(c.file));
    // Content-Type, Content-Length and Connection (the client asked to close): nothing for caches.
    EXPECT_EQ(reply.header_names(), (std::vector<std::string>{"Content-Type", "Connection", "Content-Length"}));
  }
}

TEST(AssetServing, HeadAnswersLikeGetWithoutTheBody) {
  const HttpServer server;
  // HEAD repeats GET's headers, with Content-Length still the file's full size, yet no body bytes
  // come back.
  const HttpReply head = server.send(http_request("HEAD", "/sw.js"));
  const HttpReply get = server.get("/sw.js");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.headers, get.headers);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(fixture_file("sw.js").size()));
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.after_body, "");
}

TEST(AssetServing, ATableWithoutIndexAnswers404ForAnyOtherPath) {
  // Without index.html there is no page to fall back to.
  static constexpr http::EmbeddedAsset kTable[] = {{"sw.js", "worker"}};
  const HttpServer server(kTable);
  // Even the root and /index.html get 404 with a plain message and no Content-Type.
  for (const char* target : {"/", "/index.html", "/missing"}) {
    SCOPED_TRACE(target);
    const HttpReply reply = server.get(target);
    EXPECT_EQ(reply.status, 404u);
    EXPECT_EQ(reply.body, "Frontend assets not found");
    EXPECT_EQ(reply.header("Content-Type"), std::nullopt);
  }
  // Files in the table are still served.
  EXPECT_EQ(server.get("/sw.js").body, "worker");
  // HEAD on a missing path sends nothing after the 404 either.
  EXPECT_EQ(server.send(http_request("HEAD", "/missing")).after_body, "");
}

}  // namespace
}  // namespace vlz::test
