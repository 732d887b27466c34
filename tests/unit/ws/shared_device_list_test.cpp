// The DeviceList text shared by the clients that come or lag about the same time, and the events
// that follow it: each client reads every event published after its list was read, and none before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "support/manual_clock.hpp"
#include "unit/ws/ws_test_support.hpp"
#include "ws/greeting_rest.hpp"
#include "ws/shared_device_list.hpp"

namespace vlz::test {
namespace {

// The numbers of the channel-name events ready for `events`, which must not have lagged.
std::vector<std::uint64_t> numbers_ready(wire::EventChannel::Receiver& events) {
  std::vector<wire::SharedEvent> ready;
  EXPECT_EQ(events.take_ready(ready, wire::kEventChannelCapacity).skipped, 0u);
  std::vector<std::uint64_t> numbers;
  for (const auto& event : ready) numbers.push_back(channel_of(event->json()));
  return numbers;
}

void publish_numbered(state::AppState& state, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t n = from; n < to; ++n) state.publish(numbered(n));
}

// Time stands still unless a test moves it.
class SharedDeviceList : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(SharedDeviceList, ClientsThatComeTogetherShareOneTextAndReadOnFromWhereItWasRead) {
  WsServer server;
  server.add_device(heard_device("192.0.2.10", "Stage left"));
  ws::SharedDeviceList lists(server.events, clock);
  publish_numbered(*server.state, 0, 1);  // before the list: no client reads it

  auto first = lists.take(*server.state);
  EXPECT_EQ(*first.text, wire::serialize_server_message(state::DeviceList{server.state->list_devices()}));
  EXPECT_EQ(first.devices, 1u);
  publish_numbered(*server.state, 1, 4);
  auto second = lists.take(*server.state);
  EXPECT_EQ(second.text, first.text);
  // The later client reads the events it came after too: its list does not hold them.
  EXPECT_EQ(numbers_ready(first.events), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(numbers_ready(second.events), (std::vector<std::uint64_t>{1, 2, 3}));
}

// A list is shared while a client that takes it still has room in the channel for twice the
// events published since; after that, the next client gets a list read afresh.
TEST_F(SharedDeviceList, AListTooFarBehindIsReadAgain) {
  WsServer server;
  ws::SharedDeviceList lists(server.events, clock);
  const auto first = lists.take(*server.state);
  constexpr std::uint64_t kShared = wire::kEventChannelCapacity / 2;
  publish_numbered(*server.state, 0, kShared);
  EXPECT_EQ(lists.take(*server.state).text, first.text);

  publish_numbered(*server.state, kShared, kShared + 1);
  auto fresh = lists.take(*server.state);
  EXPECT_NE(fresh.text, first.text);
  EXPECT_EQ(numbers_ready(fresh.events), std::vector<std::uint64_t>{});
  publish_numbered(*server.state, kShared + 1, kShared + 2);
  EXPECT_EQ(numbers_ready(fresh.events), std::vector<std::uint64_t>{kShared + 1});
  // Whoever took the fresh list before the next client shares it.
  EXPECT_EQ(lists.take(*server.state).text, fresh.text);
}

// A client that comes a moment after the last list gets the state as it is then.
TEST_F(SharedDeviceList, AListReadMoreThanAMomentAgoIsReadAgain) {
  WsServer server;
  ws::SharedDeviceList lists(server.events, clock);
  const auto first = lists.take(*server.state);
  clock->advance(std::chrono::milliseconds(50));
  EXPECT_EQ(lists.take(*server.state).text, first.text);
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_NE(lists.take(*server.state).text, first.text);
}

// A client that fell behind gets the rest of the greeting after the list, read after it and shared
// like it: also when the list itself was first taken by a greeting.
TEST_F(SharedDeviceList, ClientsThatLagTogetherShareTheRestOfTheGreeting) {
  WsServer server;
  server.set_interfaces({test_interface("eth0", "192.0.2.1")});
  ASSERT_TRUE(server.state->switch_interface("eth0"));
  ASSERT_TRUE(server.state->set_channel_name("Stage left", 2, "Kick"));
  ws::SharedDeviceList lists(server.events, clock);
  const auto greeted = lists.take(*server.state);
  EXPECT_EQ(greeted.rest, nullptr);

  const auto first = lists.take_all(*server.state);
  EXPECT_EQ(first.text, greeted.text);
  ASSERT_NE(first.rest, nullptr);
  EXPECT_EQ(*first.rest, ws::greeting_rest(*server.state).texts);
  ASSERT_EQ(first.rest->size(), 3u);
  EXPECT_EQ((*first.rest)[2], wire::serialize_server_message(state::ChannelNamesSnapshot{server.state->channel_names()}));
  EXPECT_EQ(lists.take_all(*server.state).rest, first.rest);

  clock->advance(std::chrono::milliseconds(51));
  ASSERT_TRUE(server.state->set_channel_name("Stage left", 2, "Snare"));
  const auto later = lists.take_all(*server.state);
  EXPECT_NE(later.rest, first.rest);
  EXPECT_EQ(*later.rest, ws::greeting_rest(*server.state).texts);
}

}  // namespace
}  // namespace vlz::test
