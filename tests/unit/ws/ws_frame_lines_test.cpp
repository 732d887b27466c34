// What a client's frames write to the log, through the real server on loopback: frames come as fast
// as the network carries them, on one connection or on connection after connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "unit/ws/strict_ws_client.hpp"
#include "unit/ws/ws_test_support.hpp"

namespace vlz::test {
namespace {

using Kind = StrictWsClient::Kind;

// Lines the server writes once for every connection, whoever opens it: the client pays a TCP and a
// WebSocket handshake for each.
const std::set<std::string> kOncePerConnection = {
    "WebSocket: upgrade requested", "WebSocket: client connected", "State snapshot requested",
    "WebSocket: initial snapshot sent", "WebSocket: client disconnected"};

// Reads until the frame of `kind` comes; false when the connection ends or goes quiet first.
bool read_until(StrictWsClient& client, Kind kind) {
  while (true) {
    const auto frame = client.next();
    if (frame.kind == kind) return true;
    if (frame.kind == Kind::fault || frame.kind == Kind::end || frame.kind == Kind::timeout) return false;
  }
}

TEST(WsFrameLines, FramesAtAFloodWriteFewLinesOfEachKind) {
  WsServer server;
  server.add_device(heard_device("10.0.0.5", "MK8-0A1B2C"));
  const std::string close_normal("\x03\xe8", 2);
  const struct {
    const char* name;
    int frames;
    bool connection_each;  // every frame on a connection of its own
    std::function<void(StrictWsClient&)> send;
  } rows[] = {
      {"pings", 500, false, [](auto& c) { c.send(StrictWsClient::kPing, "are you there"); }},
      {"text that is no command", 1000, false, [](auto& c) { c.send(StrictWsClient::kText, R"({"action":)"); }},
      {"commands refused", 1000, false,
       [](auto& c) { c.send(StrictWsClient::kText, R"({"action":"set_fs","payload":{"address":"10.0.0.9","fs":1}})"); }},
      {"binary frames", 1000, false, [](auto& c) { c.send(StrictWsClient::kBinary, "{}"); }},
      {"close frames", 100, true, [&](auto& c) { c.send(StrictWsClient::kClose, close_normal); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const log::ScopedCapture everything("trace");  // every rate limit starts afresh with it
    const auto started = std::chrono::steady_clock::now();
    auto client = std::make_unique<StrictWsClient>(server.port);
    for (int i = 0; i < row.frames; ++i) {
      if (row.connection_each && i > 0) client = std::make_unique<StrictWsClient>(server.port);
      ASSERT_FALSE(client->fault()) << *client->fault();
      row.send(*client);
      if (row.connection_each) {
        ASSERT_TRUE(read_until(*client, Kind::close));
      }
    }
    // Every frame has been read once the answer to a ping behind them has come: on a busy machine
    // that can take a while.
    if (!row.connection_each) {
      client->send(StrictWsClient::kPing, "last");
      while (true) {
        const auto frame = client->next(std::chrono::seconds(60));
        ASSERT_TRUE(frame.kind == Kind::text || frame.kind == Kind::pong) << frame.payload;
        if (frame.kind == Kind::pong && frame.payload == "last") break;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::map<std::string, std::size_t> lines;
    for (const auto& e : everything.events()) {
      if (!kOncePerConnection.contains(e.message)) ++lines[e.message];
    }
    // A burst of ten, then one a second.
    const auto allowed = 10 + static_cast<std::size_t>(std::ceil(took.count()));
    for (const auto& [message, count] : lines) EXPECT_LE(count, allowed) << message << " (" << took.count() << " s)";
  }
}

}  // namespace
}  // namespace vlz::test
