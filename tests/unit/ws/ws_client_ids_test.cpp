// Client ids are process-wide, so this test has a process of its own: the first upgrade of a run
// gets 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "unit/ws/ws_test_support.hpp"
#include "ws/ws_counters.hpp"

namespace vlz::test {
namespace {

std::string upgrade_request(std::uint16_t port, const std::string& key_line) {
  return "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n" + key_line + "\r\n";
}

TEST(WsClientIds, CountFromZeroAndAreUsedUpByUpgradesThatFailAfterTheChecks) {
  log::ScopedCapture capture("vl_zaderivezu::web=info");
  WsServer server;
  ASSERT_EQ(ws::next_client_id.load(), 0u);
  auto first = std::make_unique<WsClient>(server.port);

  // Rejected by a handshake check: no id.
  auto rejected = http_exchange(server.port, upgrade_request(server.port, ""));
  EXPECT_EQ(rejected.result(), beast_http::status::bad_request);
  EXPECT_EQ(rejected.body(), "`Sec-WebSocket-Key` header missing");

  // Past the checks, refused by the WebSocket layer (a key longer than any it could have sent): the
  // id is gone, no session.
  auto failed =
      http_exchange(server.port, upgrade_request(server.port, "Sec-WebSocket-Key: " + std::string(25, 'A') + "\r\n"));
  EXPECT_EQ(failed.result(), beast_http::status::bad_request);

  WsClient second(server.port);
  first.reset();  // ids are never reused
  WsClient third(server.port);
  ASSERT_TRUE(eventually([&] { return capture.with_message("WebSocket: client connected").size() == 3; }));

  std::vector<std::string> requested;
  for (const auto& e : capture.with_message("WebSocket: upgrade requested")) requested.push_back(*e.field("client_id"));
  EXPECT_EQ(requested, (std::vector<std::string>{"0", "1", "2", "3"}));
  std::vector<std::string> connected;
  for (const auto& e : capture.with_message("WebSocket: client connected")) connected.push_back(*e.field("client_id"));
  // Sessions start on their own tasks, so two that begin close together may log in either order.
  std::sort(connected.begin(), connected.end());
  EXPECT_EQ(connected, (std::vector<std::string>{"0", "2", "3"}));
}

}  // namespace
}  // namespace vlz::test
