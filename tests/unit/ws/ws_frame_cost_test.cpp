// What a client's frames cost the hot thread, through the real server on loopback: the pongs that
// its pings ask for are written one a tick after a burst, however fast it sends them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "unit/ws/strict_ws_client.hpp"
#include "unit/ws/ws_test_support.hpp"
#include "ws/write_pace.hpp"

namespace vlz::test {
namespace {

using Kind = StrictWsClient::Kind;

// Pings as fast as a client can send them: each is answered, in order, but the answers go out one
// a tick after the burst, so that the hot thread, which writes every client's events, writes one
// client's pongs at a bounded rate.
TEST(WsFrameCost, PingsAreAnsweredOneATickAfterABurst) {
  WsServer server;
  StrictWsClient client(server.port);
  ASSERT_FALSE(client.fault()) << *client.fault();
  while (true) {  // the greeting
    const auto frame = client.next();
    ASSERT_EQ(frame.kind, Kind::text) << frame.payload;
    if (frame.payload.find(R"("type":"ChannelNamesSnapshot")") != std::string::npos) break;
  }
  constexpr int kPings = 200;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kPings; ++i) client.send(StrictWsClient::kPing, std::to_string(i));
  for (int i = 0; i < kPings; ++i) {
    const auto frame = client.next();
    ASSERT_EQ(frame.kind, Kind::pong) << frame.payload;
    ASSERT_EQ(frame.payload, std::to_string(i));
  }
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, (kPings - ws::kWriteBurst) * ws::kWriteTick);
}

}  // namespace
}  // namespace vlz::test
