// What the server sends on a WebSocket connection as a client sees it: batches that nothing lands
// inside, a client that stops reading falling behind alone, and the rate of its lag lines. Real
// server and Beast's client side on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "unit/ws/strict_ws_client.hpp"
#include "unit/ws/ws_test_support.hpp"
#include "ws/lag_lines.hpp"

namespace vlz::test {
namespace {

// A channel-name event numbered `n` whose name has `name_size` bytes.
state::StateChange sized(std::uint64_t n, std::size_t name_size) { return numbered(n, std::string(name_size, 'x')); }

std::string json_of(const state::StateChange& message) { return wire::serialize_server_message(message); }

void read_greeting(WsClient& client) {
  while (!client.next().starts_with(R"({"type":"ChannelNamesSnapshot")")) {
  }
}

class WsBatchTest : public ::testing::Test {
 protected:
  bool logged_eventually(std::string_view message, std::size_t count = 1) {
    return eventually([&] { return capture.with_message(message).size() >= count; });
  }
  // Sums the counts of every lag line of `client_id`.
  ws::LagLine lag_totals(const std::string& client_id) {
    ws::LagLine total;
    for (const auto& line : capture.with_message("WebSocket: client lagged, resending device snapshot")) {
      if (line.field("client_id") != client_id) continue;
      EXPECT_EQ(line.level, log::Level::Warn);
      total.lags += std::stoull(line.field("lags").value_or("0"));
      total.skipped += std::stoull(line.field("skipped").value_or("0"));
    }
    return total;
  }

  log::ScopedCapture capture{"vl_zaderivezu::web=trace"};
  WsServer server;
};

// Each length form of the frame header, at both edges, in one batch, as an independent client
// reads them.
TEST_F(WsBatchTest, FramesOfEveryLengthFormReachAnIndependentClient) {
  WsClient client(server.port);
  read_greeting(client);
  const std::size_t base = json_of(sized(0, 0)).size();
  std::vector<std::string> texts;
  server.on_hot_thread([&] {
    for (const std::size_t size : {base, std::size_t{125}, std::size_t{126}, std::size_t{127}, std::size_t{65535},
                                   std::size_t{65536}, std::size_t{200000}}) {
      const auto message = sized(texts.size(), size - base);
      texts.push_back(json_of(message));
      ASSERT_EQ(texts.back().size(), size);
      server.state->publish(message);
    }
  });
  for (const auto& text : texts) EXPECT_EQ(client.next(), text);
}

// A client that pings while a frame is stuck in its socket gets its pong once that frame has gone
// whole, ahead of the frames the socket had not begun to take: a control frame never lands inside
// a frame, and does not wait behind a backlog.
TEST_F(WsBatchTest, APongWaitsForTheFrameBeingWrittenAndNoMore) {
  WsClient client(server.port, {.reading = false, .receive_buffer = 4096, .pongs = true});
  ASSERT_TRUE(logged_eventually("WebSocket: initial snapshot sent"));
  // More than the socket buffers on both sides hold, in one batch, fewer events than the channel.
  constexpr std::uint64_t kEvents = 100;
  server.on_hot_thread([&] {
    for (std::uint64_t n = 0; n < kEvents; ++n) server.state->publish(sized(n, 64 * 1024));
  });
  // The ping comes once the batch is on its way: the client's small buffer is full of it (the
  // session may take its events a moment after its greeting).
  ASSERT_TRUE(eventually([&] { return client.bytes_waiting() >= 4096; }));
  client.ping();
  // The session hands the pong to the link right after it logs the ping, in the same handler; the
  // client reads only once the pong waits in the link's queue.
  ASSERT_TRUE(logged_eventually("WebSocket: ping received"));
  server.settle();
  client.start_reading();
  read_greeting(client);
  std::optional<std::uint64_t> pong_after;
  for (std::uint64_t n = 0; n < kEvents;) {
    const std::string frame = client.next();
    ASSERT_FALSE(frame.empty());
    if (frame == WsClient::kPong) {
      ASSERT_FALSE(pong_after.has_value()) << "a second pong";
      pong_after = n;
      continue;
    }
    ASSERT_EQ(channel_of(frame), n++);
  }
  ASSERT_TRUE(pong_after.has_value()) << "no pong among the events";
  EXPECT_GT(*pong_after, 0u) << "the pong came before the frame the socket held";
  EXPECT_LT(*pong_after, kEvents / 2) << "the pong waited behind the frames the socket had not taken";
}

// A client that stops reading falls behind alone: it gets one current DeviceList and the rest of
// the greeting for its lag, then the events after it, while the clients that read keep every
// event, in order; the lag lines count the lag and every skipped event.
TEST_F(WsBatchTest, AStalledClientLagsWhileTheOthersKeepEveryEvent) {
  auto stalled = std::make_unique<WsClient>(server.port, WsClient::Options{.reading = false, .receive_buffer = 4096});
  std::vector<std::unique_ptr<WsClient>> readers;
  for (int i = 0; i < 3; ++i) {
    readers.push_back(std::make_unique<WsClient>(server.port));
    read_greeting(*readers.back());
  }
  ASSERT_TRUE(logged_eventually("WebSocket: initial snapshot sent", 4));
  // Bursts of events a third of the channel long; the readers take each before the next comes,
  // the stalled client's first write takes more than its socket buffers hold.
  constexpr std::uint64_t kBurst = 85;
  constexpr std::uint64_t kBursts = 6;
  for (std::uint64_t b = 0; b < kBursts; ++b) {
    server.on_hot_thread([&] {
      for (std::uint64_t n = b * kBurst; n < (b + 1) * kBurst; ++n) server.state->publish(sized(n, 64 * 1024));
    });
    for (auto& reader : readers) {
      for (std::uint64_t n = b * kBurst; n < (b + 1) * kBurst; ++n) ASSERT_EQ(channel_of(reader->next()), n);
    }
  }
  for (auto& reader : readers) EXPECT_EQ(reader->next_for(100ms), std::nullopt);

  stalled->start_reading();
  read_greeting(*stalled);
  // Its first write went whole, in order; then it lagged once, and its list, read after the last
  // burst, holds every event since: only what is published after the list follows it.
  std::uint64_t received = 0;
  for (std::string frame = stalled->next(); frame != kEmptyDeviceList; frame = stalled->next()) {
    ASSERT_FALSE(frame.empty());
    ASSERT_EQ(channel_of(frame), received++);
  }
  read_greeting_rest(*stalled);
  constexpr std::uint64_t kAfterList = kBurst * kBursts;
  server.state->publish(sized(kAfterList, 0));
  EXPECT_EQ(channel_of(stalled->next()), kAfterList);

  // Every lag and every skipped event is counted by the time the clients have gone.
  const auto upgrades = capture.with_message("WebSocket: upgrade requested");
  ASSERT_EQ(upgrades.size(), 4u);
  readers.clear();
  ASSERT_TRUE(logged_eventually("WebSocket: client disconnected", 3));
  for (std::size_t i = 1; i < upgrades.size(); ++i) EXPECT_EQ(lag_totals(*upgrades[i].field("client_id")).lags, 0u);
  const std::string stalled_id = *upgrades[0].field("client_id");
  stalled.reset();
  ASSERT_TRUE(logged_eventually("WebSocket: client disconnected", 4));
  EXPECT_EQ(lag_totals(stalled_id), (ws::LagLine{.lags = 1, .skipped = kAfterList - received}));
}

// A client with a small receive buffer stops reading while a device streams datagrams, one every
// 2 ms, each published on its own, until far more than the channel holds have gone by; a channel is
// renamed meanwhile. The stream stops and the client reads again: with nothing new published,
// within a second it has every frame queued for it, then the device's state from before the rename,
// the rename, and the device's last state; no DeviceList, no lag, and only the states it had no
// room for are left out.
TEST_F(WsBatchTest, AStalledClientCatchesUpOnceItReadsAgainThoughNothingNewIsPublished) {
  server.set_interfaces({test_interface("eth0", "192.0.2.1")});
  ASSERT_TRUE(server.state->switch_interface("eth0"));
  state::DeviceRecord device = heard_device("192.0.2.10", "Stage left");
  server.add_device(device);
  StrictWsClient client(server.port, 4096);
  ASSERT_EQ(client.fault(), std::nullopt);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(client.next().kind, StrictWsClient::Kind::text);

  constexpr int kDatagrams = 1500;
  for (int n = 2; n < kDatagrams; ++n) {
    device.monitoring->pdb[0] = static_cast<std::int16_t>(n);
    server.on_hot_thread([&] {
      server.state->apply_monitoring(device.address, {static_cast<std::uint16_t>(n), *device.monitoring},
                                     {util::utc_now(), util::SteadyClock().now()});
    });
    if (n == kDatagrams / 2) {
      ASSERT_TRUE(server.state->set_channel_name("Stage left", 2, "Kick"));
    }
    std::this_thread::sleep_for(2ms);  // the pace of a streaming device
  }
  const auto devices = server.state->list_devices();
  ASSERT_EQ(devices.size(), 1u);
  const std::string last_event = json_of(state::DeviceOnline{devices[0]});

  const auto until = std::chrono::steady_clock::now() + 1s;
  std::vector<nlohmann::json> frames;
  std::string last;
  while (last != last_event) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const auto frame = client.next(left);
    ASSERT_EQ(frame.kind, StrictWsClient::Kind::text) << frames.size() << " frames in a second: " << frame.payload;
    frames.push_back(nlohmann::json::parse(frame.payload));
    last = frame.payload;
  }
  std::uint16_t seq = 1;
  std::optional<std::uint16_t> renamed_after;
  for (const auto& frame : frames) {
    ASSERT_NE(frame["type"], "DeviceList");
    if (frame["type"] == "ChannelNameUpdate") {
      EXPECT_EQ(frame["payload"]["name"], "Kick");
      renamed_after = seq;
      continue;
    }
    ASSERT_EQ(frame["type"], "DeviceOnline");
    EXPECT_GT(frame["payload"]["last_seq"], seq) << "a state older than one before it";
    seq = frame["payload"]["last_seq"];
  }
  ASSERT_TRUE(renamed_after.has_value()) << "the rename never came";
  // The state that the rename came after is the last one published before it.
  EXPECT_EQ(*renamed_after, kDatagrams / 2);
  EXPECT_LT(frames.size(), kDatagrams / 4u) << "the client was sent nearly every state";
  EXPECT_EQ(client.next(100ms).kind, StrictWsClient::Kind::timeout);
  EXPECT_TRUE(capture.with_message("WebSocket: client lagged, resending device snapshot").empty());
}

// The hand-offs to the hot thread under load from every side: events published on three threads
// and on the hot thread, clients that ping, and clients that come and go meanwhile. Every client
// that stays gets every event, each publisher's in its order. ThreadSanitizer runs this too.
TEST_F(WsBatchTest, EventsFromEveryThreadReachEveryClientWhileOthersComeAndGo) {
  constexpr std::uint64_t kPublishers = 4;  // the last one publishes on the hot thread
  constexpr std::uint64_t kEach = 50;       // fewer in all than the channel holds: nobody lags
  std::vector<std::unique_ptr<WsClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<WsClient>(server.port, WsClient::Options{.pongs = true}));
    read_greeting(*clients.back());
  }
  std::vector<std::thread> threads;
  for (std::uint64_t p = 0; p < kPublishers; ++p) {
    threads.emplace_back([&, p] {
      for (std::uint64_t n = 0; n < kEach; ++n) {
        const auto event = numbered(p * kEach + n);
        if (p + 1 == kPublishers) {
          server.on_hot_thread([&] { server.state->publish(event); });
        } else {
          server.state->publish(event);
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 5; ++i) {
      WsClient passing(server.port);
      read_greeting(passing);
    }
  });
  for (int i = 0; i < 20; ++i) clients[i % clients.size()]->ping();
  for (auto& t : threads) t.join();

  for (auto& client : clients) {
    std::vector<std::uint64_t> next(kPublishers, 0);
    std::uint64_t received = 0;
    while (received < kPublishers * kEach) {
      const std::string frame = client->next();
      ASSERT_FALSE(frame.empty());
      if (frame == WsClient::kPong) continue;
      const std::uint64_t n = channel_of(frame);
      ASSERT_EQ(n % kEach, next[n / kEach]++) << "publisher " << n / kEach << " out of order";
      ++received;
    }
  }
  EXPECT_TRUE(capture.with_message("WebSocket: client lagged, resending device snapshot").empty());
}

// A client's lag lines: the first lag at once, then at most one line per 10 s with the lags and
// skipped messages since the line before; what is left is written when the client goes.
TEST(LagLines, AtMostOneLinePerTenSecondsWithTheCountsSinceTheLast) {
  using std::chrono::milliseconds;
  const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  struct Step {
    milliseconds at;
    std::uint64_t skipped;
    std::optional<ws::LagLine> line;
  };
  const std::vector<Step> steps = {
      {milliseconds(0), 300, ws::LagLine{1, 300}},
      {milliseconds(1), 20, std::nullopt},
      {milliseconds(9'999), 30, std::nullopt},
      {milliseconds(10'000), 40, ws::LagLine{3, 90}},
      {milliseconds(19'999), 5, std::nullopt},
      {milliseconds(35'000), 6, ws::LagLine{2, 11}},
  };
  ws::LagLines lines;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at.count());
    EXPECT_EQ(lines.lagged(step.skipped, start + step.at), step.line);
  }
  EXPECT_EQ(lines.remaining(), std::nullopt);
  EXPECT_EQ(lines.lagged(7, start + milliseconds(36'000)), std::nullopt);
  EXPECT_EQ(lines.remaining(), (ws::LagLine{1, 7}));
  EXPECT_EQ(lines.remaining(), std::nullopt);
}

}  // namespace
}  // namespace vlz::test
