// A client behind a link far slower than the events: it gets each device's newest state at the
// rate its link allows, every other event in order, and no DeviceList beyond its greeting, while
// its greeting and everything after it cross the link. Real server on loopback, the strict client
// reading at a link's pace.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "unit/ws/strict_ws_client.hpp"
#include "unit/ws/ws_test_support.hpp"
#include "ws/ws_socket_options.hpp"

namespace vlz::test {
namespace {

constexpr std::size_t kDevices = 40;
constexpr std::uint16_t kFirstRound = 2;  // the devices' greeting states are round 1
constexpr std::uint16_t kLastRound = 150;
constexpr auto kRoundEvery = 10ms;  // each device's state changes 100 times a second
// The link: a fiftieth of what is published, and the greeting takes half a second of it.
constexpr std::size_t kLinkBytesPerSecond = 200'000;
// Device 2 goes offline for a while; device 0's channels and device 1's sample rate are edited.
constexpr std::size_t kGone = 2;
constexpr std::uint16_t kGoneAt = 50;
constexpr std::uint16_t kBackAt = 60;

std::string address_of(std::size_t device) { return "10.1.0." + std::to_string(10 + device); }

// What one round publishes after the devices' states, in order.
std::vector<state::StateChange> other_events(std::uint16_t round) {
  std::vector<state::StateChange> events;
  if (round % 10 == 0) {
    state::ChannelState strip;
    strip.pdb = static_cast<std::int16_t>(round);
    events.push_back(state::ChannelUpdate{address_of(0), round % 8u, strip});
  }
  if (round % 25 == 0) events.push_back(state::FsUpdate{address_of(1), static_cast<std::uint8_t>(round % 3)});
  if (round == kGoneAt) events.push_back(state::DeviceOffline{address_of(kGone)});
  if (round == 77) events.push_back(state::ChannelNameUpdate{"MK8-100001", 3, "Kick"});
  return events;
}

bool gone_in(std::size_t device, std::uint16_t round) {
  return device == kGone && round >= kGoneAt && round < kBackAt;
}

class SlowLinkTest : public ::testing::Test {
 protected:
  log::ScopedCapture capture{"vl_zaderivezu::web=trace"};
  WsServer server;
};

TEST_F(SlowLinkTest, AClientBehindASlowLinkGetsEachDevicesNewestStateAndEveryOtherEventInOrder) {
  std::vector<state::DeviceRecord> devices;
  for (std::size_t i = 0; i < kDevices; ++i) {
    devices.push_back(heard_device(address_of(i), "MK8-" + std::to_string(100000 + i)));
    server.add_device(devices.back());
  }
  StrictWsClient client(server.port, 16 * 1024);
  ASSERT_EQ(client.fault(), std::nullopt);
  client.read_at_most(kLinkBytesPerSecond);

  // The devices stream from the moment the greeting has begun to come, so the greeting crosses the
  // link while far more events than the channel holds are published. (Its session takes the
  // events from just before its list was read; events that came before its first frame went out
  // could outnumber what the channel holds on a busy machine, and the client would rightly get the
  // list again.)
  ASSERT_TRUE(eventually([&] { return client.bytes_waiting() > 0; }));
  std::jthread publisher([&] {
    for (std::uint16_t round = kFirstRound; round <= kLastRound; ++round) {
      server.on_hot_thread([&] {
        for (std::size_t i = 0; i < kDevices; ++i) {
          if (gone_in(i, round)) continue;
          devices[i].last_seq = round;
          server.state->publish(state::DeviceOnline{devices[i]});
        }
        for (auto& event : other_events(round)) server.state->publish(std::move(event));
      });
      std::this_thread::sleep_for(kRoundEvery);
    }
  });
  std::vector<std::string> published_others;
  for (std::uint16_t round = kFirstRound; round <= kLastRound; ++round) {
    for (const auto& event : other_events(round)) published_others.push_back(wire::serialize_server_message(event));
  }

  std::vector<std::string> greeting;
  for (auto frame = client.next(); frame.kind == StrictWsClient::Kind::text; frame = client.next()) {
    greeting.push_back(nlohmann::json::parse(frame.payload)["type"]);
    if (greeting.back() == "ChannelNamesSnapshot") break;
  }
  ASSERT_EQ(greeting, (std::vector<std::string>{"DeviceList", "InterfaceList", "ChannelNamesSnapshot"}));

  std::map<std::string, std::uint16_t> newest;  // each device's newest state received
  std::uint16_t last_channel_update = 0;  // the round of device 0's last ChannelUpdate received
  std::vector<std::string> others;
  std::size_t states = 0;
  std::size_t lists = 0;
  const auto caught_up = [&] {
    for (std::size_t i = 0; i < kDevices; ++i) {
      if (newest[address_of(i)] != kLastRound) return false;
    }
    return others.size() == published_others.size();
  };
  const std::string removal = wire::serialize_server_message(state::DeviceOffline{address_of(kGone)});
  bool published = false;
  while (!published || !caught_up()) {
    const auto frame = client.next(5s);
    ASSERT_EQ(frame.kind, StrictWsClient::Kind::text)
        << "after " << states << " states and " << lists << " DeviceLists: " << frame.payload << " lags "
        << capture.with_message("WebSocket: client lagged, resending device snapshot").size();
    const auto message = nlohmann::json::parse(frame.payload);
    if (message["type"] == "DeviceList") {
      ++lists;
    } else if (message["type"] == "DeviceOnline") {
      ++states;
      const std::string address = message["payload"]["address"];
      const std::uint16_t seq = message["payload"]["last_seq"];
      SCOPED_TRACE(address + " round " + std::to_string(seq));
      EXPECT_GT(seq, newest[address]) << "an older state after a newer one";
      newest[address] = seq;
      if (address == address_of(0)) {
        EXPECT_GT(seq, last_channel_update) << "a state older than a ChannelUpdate before it";
      }
      if (address == address_of(kGone) && seq >= kGoneAt) {
        EXPECT_NE(std::find(others.begin(), others.end(), removal), others.end())
            << "a state published after the device's removal came before the removal";
      }
    } else {
      others.push_back(frame.payload);
      if (message["type"] == "ChannelUpdate") last_channel_update = message["payload"]["state"]["pdb"];
      if (frame.payload == removal) {
        EXPECT_LT(newest[address_of(kGone)], kGoneAt) << "a state after the removal came before it";
      }
    }
    // Device 0's last state comes once its round has been published.
    if (!published && newest[address_of(0)] == kLastRound) {
      publisher.join();
      published = true;
    }
  }

  EXPECT_EQ(lists, 0u);
  EXPECT_EQ(others, published_others);
  const std::size_t published_states = kDevices * (kLastRound - kFirstRound + 1) - (kBackAt - kGoneAt);
  EXPECT_LT(states, published_states / 4) << "the link carried nearly every state: it was never backed up";
  EXPECT_TRUE(capture.with_message("WebSocket: client lagged, resending device snapshot").empty());
  EXPECT_EQ(client.next(200ms).kind, StrictWsClient::Kind::timeout);
}

// The server's own socket of the connection whose client end has `client_port`; -1 if none.
int server_socket_of(std::uint16_t server_port, std::uint16_t client_port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) continue;
    size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (ntohs(local.sin_port) == server_port && ntohs(peer.sin_port) == client_port) return fd;
  }
  return -1;
}

// What the kernel has taken for a client and not sent waits for the link, out of reach of any newer
// state: while the client is backed up, its socket holds no more of that than the socket's bound
// and the rest of one frame. (The first write after a client that kept up falls
// behind may hold more; the look starts once that has long gone.)
TEST_F(SlowLinkTest, ABackedUpClientsSocketHoldsLittleThatItHasNotSent) {
  // More devices than the bound holds states of, so that the backlog never empties.
  constexpr std::size_t kStreaming = 16;
  const std::size_t unsent_bound = ws::WsSocketOptions{}.unsent_bytes;
  std::vector<state::DeviceRecord> devices;
  for (std::size_t i = 0; i < kStreaming; ++i) {
    devices.push_back(heard_device(address_of(i), "MK8-" + std::to_string(100000 + i)));
    server.add_device(devices.back());
  }
  StrictWsClient client(server.port, 16 * 1024);
  ASSERT_EQ(client.fault(), std::nullopt);
  for (auto frame = client.next(); frame.kind == StrictWsClient::Kind::text; frame = client.next()) {
    if (nlohmann::json::parse(frame.payload)["type"] == "ChannelNamesSnapshot") break;
  }
  const int socket = server_socket_of(server.port, client.local_port());
  ASSERT_GE(socket, 0);
  client.read_at_most(100'000);

  devices[0].last_seq = 65535;
  const std::size_t frame_size = wire::serialize_server_message(state::DeviceOnline{devices[0]}).size() + 4;
  const auto start = std::chrono::steady_clock::now();
  const auto look_from = start + 1s;
  const auto until = start + 2500ms;
  std::jthread publisher([&] {
    for (std::uint16_t round = kFirstRound; std::chrono::steady_clock::now() < until; ++round) {
      server.on_hot_thread([&] {
        for (auto& device : devices) {
          device.last_seq = round;
          server.state->publish(state::DeviceOnline{device});
        }
      });
      std::this_thread::sleep_for(5ms);
    }
  });
  std::size_t most_unsent = 0;
  std::size_t looks = 0;
  std::jthread looker([&] {
    while (std::chrono::steady_clock::now() < until) {
      int unsent = 0;
      if (std::chrono::steady_clock::now() >= look_from && ::ioctl(socket, SIOCOUTQNSD, &unsent) == 0) {
        most_unsent = std::max(most_unsent, static_cast<std::size_t>(unsent));
        ++looks;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  std::size_t states = 0;
  while (std::chrono::steady_clock::now() < until) {
    const auto frame = client.next(1s);
    ASSERT_EQ(frame.kind, StrictWsClient::Kind::text) << frame.payload;
    if (nlohmann::json::parse(frame.payload)["type"] == "DeviceOnline") ++states;
  }
  looker.join();
  EXPECT_GT(looks, 100u);
  EXPECT_LE(most_unsent, unsent_bound + frame_size) << "a frame is " << frame_size << " bytes";
  EXPECT_GT(states, 50u) << "the link carried too little";
}

}  // namespace
}  // namespace vlz::test
