#include "ws/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "log/log.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::ws {
namespace {

using namespace wire;

using namespace std::chrono_literals;
using log::Level;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct Logged {
  Level level;
  std::string message;
  Fields fields;

  bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Logged& e) {
  out << log::level_name(e.level) << " " << e.message;
  for (const auto& [name, value] : e.fields) out << " " << name << "=" << value;
  return out;
}

class DispatchTest : public ::testing::Test {
 protected:
  // The events of the dispatcher itself, in order.
  std::vector<Logged> dispatch(ClientCommand command, CommandSender sender = {7, "192.168.1.30", {}}) {
    capture.clear();
    harness.run(dispatch_client_command(harness.state, sender, std::move(command)));
    std::vector<Logged> out;
    for (const auto& e : capture.events()) {
      if (e.target == "vl_zaderivezu::web") out.push_back({e.level, e.message, e.fields});
    }
    return out;
  }

  log::ScopedCapture capture;
  test::StateHarness harness;
};

TEST_F(DispatchTest, LogsEachCommandAndItsOperationsFailure) {
  harness.select("eth0", "10.0.0.1");
  struct Case {
    const char* name;
    ClientCommand command;
    std::vector<Logged> logged;
  };
  const std::vector<Case> cases = {
      {"set_interface to a missing interface",
       SetInterface{"nope"},
       {{Level::Info, "WS command: set_interface", {{"client_id", "7"}, {"interface", "nope"}}},
        {Level::Error,
         "WS command: set_interface failed",
         {{"client_id", "7"}, {"error", "Interface 'nope' not found"}}}}},
      {"set_channel of an unknown device",
       SetChannel{"10.9.9.9", 2, {}},
       {{Level::Debug,
         "WS command: set_channel",
         {{"client_id", "7"}, {"address", "10.9.9.9"}, {"channel", "2"}, {"pdb", "0"}}},
        {Level::Warn,
         "WS command: set_channel failed",
         {{"client_id", "7"}, {"error", "Device '10.9.9.9' not found"}}}}},
      {"set_pot_range of an unknown device",
       SetPotRange{"10.9.9.9", 0, -12, 60},
       {{Level::Debug,
         "WS command: set_pot_range",
         {{"client_id", "7"}, {"address", "10.9.9.9"}, {"channel", "0"}, {"min_db", "-12"}, {"max_db", "60"}}},
        {Level::Warn,
         "WS command: set_pot_range failed",
         {{"client_id", "7"}, {"error", "Device '10.9.9.9' not found"}}}}},
      {"set_fs with code 3, tested before the device",
       SetFs{"10.9.9.9", 3},
       {{Level::Debug, "WS command: set_fs", {{"client_id", "7"}, {"address", "10.9.9.9"}, {"fs", "3"}}},
        {Level::Warn,
         "WS command: set_fs failed",
         {{"client_id", "7"}, {"error", "Invalid sample-rate code 3 (expected 0=48 k, 1=96 k, 2=192 k)"}}}}},
      {"set_led at TRACE",
       SetLed{"10.9.9.9", 40},
       {{Level::Trace, "WS command: set_led", {{"client_id", "7"}, {"address", "10.9.9.9"}, {"led", "40"}}},
        {Level::Warn, "WS command: set_led failed", {{"client_id", "7"}, {"error", "Device '10.9.9.9' not found"}}}}},
      {"set_pot_lock of an unknown device",
       SetPotLock{"10.9.9.9", true},
       {{Level::Debug, "WS command: set_pot_lock", {{"client_id", "7"}, {"address", "10.9.9.9"}, {"locked", "true"}}},
        {Level::Warn,
         "WS command: set_pot_lock failed",
         {{"client_id", "7"}, {"error", "Device '10.9.9.9' not found"}}}}},
      {"set_mref with index 3, tested before the device",
       SetMref{"10.9.9.9", 3, -256},
       {{Level::Debug,
         "WS command: set_mref",
         {{"client_id", "7"}, {"address", "10.9.9.9"}, {"index", "3"}, {"value", "-256"}}},
        {Level::Warn,
         "WS command: set_mref failed",
         {{"client_id", "7"}, {"error", "Invalid mref index 3 (expected 0..3)"}}}}},
      {"set_channel_name out of bounds: the operation's own warning only",
       SetChannelName{"d", 64, "x"},
       {{Level::Debug,
         "WS command: set_channel_name",
         {{"client_id", "7"}, {"device_name", "d"}, {"channel", "64"}, {"name", R"(Some("x"))"}}}}},
      {"set_channel_name clearing",
       SetChannelName{"d", 1, std::nullopt},
       {{Level::Debug,
         "WS command: set_channel_name",
         {{"client_id", "7"}, {"device_name", "d"}, {"channel", "1"}, {"name", "None"}}}}},
  };
  test::EventLog events(*harness.events);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dispatch(c.command), c.logged);
  }
  // Only the accepted channel-name edit published anything.
  auto published = events.take();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<state::ChannelNameUpdate>(published[0]));
  EXPECT_TRUE(harness.packets().empty());
}

TEST_F(DispatchTest, AcceptedEditsRunTheirOperationWithoutAFailureEvent) {
  harness.select("eth0", "10.0.0.1");
  harness.add_device("10.0.0.5");
  test::EventLog events(*harness.events);

  EXPECT_EQ(dispatch(SetFs{"10.0.0.5", 2}).size(), 1u);
  EXPECT_EQ(dispatch(SetPotLock{"10.0.0.5", true}).size(), 1u);
  state::ChannelState wanted = harness.state->get_device("10.0.0.5")->channels[3];
  wanted.incfg.phantom = true;
  EXPECT_EQ(dispatch(SetChannel{"10.0.0.5", 3, wanted}).size(), 1u);

  const auto json = events.take_json();
  ASSERT_EQ(json.size(), 3u);
  EXPECT_EQ(json[0], R"({"type":"FsUpdate","payload":{"address":"10.0.0.5","fs":2}})");
  EXPECT_EQ(json[1], R"({"type":"PotLockUpdate","payload":{"address":"10.0.0.5","locked":true}})");
  EXPECT_NE(json[2].find(R"("type":"ChannelUpdate")"), std::string::npos);
  EXPECT_EQ(harness.packets().size(), 3u);
  EXPECT_TRUE(harness.state->get_device("10.0.0.5")->channels[3].incfg.phantom);
}

// A client sending edits as fast as the network carries them: its command lines, the edits' own
// lines and its failures are held to a burst, then counted, so it cannot fill the day's log; a
// second client's lines are not held back by the first.
TEST_F(DispatchTest, AFloodOfEditsFromOneClientWritesABoundedNumberOfLines) {
  harness.select("eth0", "10.0.0.1");
  harness.add_device("10.0.0.5");
  harness.add_device("10.0.0.6", /*heard=*/false, "MK8-0A1B2D");
  CommandSender flooder{4101, "192.168.1.31", {}};
  const CommandSender bystander{4102, "192.168.1.32", {}};
  std::size_t lines = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    capture.clear();
    state::ChannelState wanted = harness.state->get_device("10.0.0.5")->channels[3];
    wanted.incfg.phantom = i % 2 == 0;
    harness.run(dispatch_client_command(harness.state, flooder, SetChannel{"10.0.0.5", 3, wanted}));
    harness.run(dispatch_client_command(harness.state, flooder, SetFs{"10.0.0.6", 1}));
    harness.run(dispatch_client_command(harness.state, flooder, SetFs{"10.9.9.9", 1}));
    for (const auto& e : capture.events()) lines += e.level != Level::Trace;  // trace is off by default
  }
  // Seven lines, each a burst of 10 and then at most one a second for as long as the loop took
  // (well under a second, but a busy machine can stretch it). Without the limits: over 7,000.
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  EXPECT_LE(lines, 7u * (10u + static_cast<std::size_t>(std::ceil(took.count())))) << took.count() << " s";
  capture.clear();
  EXPECT_EQ(dispatch(SetFs{"10.9.9.9", 1}, bystander).size(), 2u);
}

// Every kind of command a client can send, valid, refused, out of range and for a device that is
// not there, sent as fast as a client can: each kind of line the flood writes, whatever its level
// and whichever part of the program writes it, stays within the sender's budget of a burst and then
// one line a second, however the sender's connections come and go.
TEST(DispatchFlood, EveryKindOfCommandAtAFloodWritesFewLinesOfEachKind) {
  test::StateHarness harness;
  harness.select("eth0", "10.0.0.1");
  harness.add_device("10.0.0.5");
  harness.add_device("10.0.0.6", /*heard=*/false, "MK8-0A1B2D");
  state::ChannelState gain = harness.state->get_device("10.0.0.5")->channels[2];
  gain.pdb = -1536;
  const std::string long_name(65, 'n');
  const struct {
    const char* name;
    ClientCommand command;
  } rows[] = {
      {"refresh_devices", RefreshDevices{}},
      {"set_interface to the active interface", SetInterface{"eth0"}},
      {"set_interface to an interface the host does not have", SetInterface{"nope"}},
      {"send_command", SendCommand{"10.0.0.5", std::string(300, 'x')}},
      {"set_channel", SetChannel{"10.0.0.5", 2, gain}},
      {"set_channel of a device not heard yet", SetChannel{"10.0.0.6", 2, gain}},
      {"set_channel out of range", SetChannel{"10.0.0.5", 8, gain}},
      {"set_channel of a device not there", SetChannel{"10.9.9.9", 2, gain}},
      {"set_pot_range", SetPotRange{"10.0.0.5", 1, 0, 40}},
      {"set_pot_range out of range", SetPotRange{"10.0.0.5", 99, 0, 40}},
      {"set_pot_range of a device not there", SetPotRange{"10.9.9.9", 1, 0, 40}},
      {"set_fs", SetFs{"10.0.0.5", 1}},
      {"set_fs of a device not heard yet", SetFs{"10.0.0.6", 1}},
      {"set_fs out of range", SetFs{"10.0.0.5", 3}},
      {"set_fs of a device not there", SetFs{"10.9.9.9", 1}},
      {"set_led", SetLed{"10.0.0.5", 40}},
      {"set_led above its range", SetLed{"10.0.0.5", 255}},
      {"set_led of a device not there", SetLed{"10.9.9.9", 40}},
      {"set_pot_lock", SetPotLock{"10.0.0.5", true}},
      {"set_pot_lock of a device not there", SetPotLock{"10.9.9.9", true}},
      {"set_mref", SetMref{"10.0.0.5", 1, -1536}},
      {"set_mref out of range", SetMref{"10.0.0.5", 3, 0}},
      {"set_mref of a device not there", SetMref{"10.9.9.9", 1, 0}},
      {"set_channel_name", SetChannelName{"MK8-0A1B2C", 1, "Kick"}},
      {"set_channel_name clearing", SetChannelName{"MK8-0A1B2C", 1, std::nullopt}},
      {"set_channel_name out of bounds", SetChannelName{"MK8-0A1B2C", 64, "Kick"}},
      {"set_channel_name too long", SetChannelName{"MK8-0A1B2C", 1, long_name}},
  };
  constexpr std::uint64_t kCommands = 400;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const log::ScopedCapture everything("trace");  // every rate limit starts afresh with it
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < kCommands; ++i) {
      // A new connection for every command, from the same address.
      CommandSender sender{i, "192.168.1.60", {}};
      harness.run(dispatch_client_command(harness.state, sender, row.command));
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::map<std::string, std::size_t> lines;
    for (const auto& e : everything.events()) ++lines[e.message];
    // A burst of ten, then one a second.
    const auto allowed = 10 + static_cast<std::size_t>(std::ceil(took.count()));
    for (const auto& [message, count] : lines) EXPECT_LE(count, allowed) << message << " (" << took.count() << " s)";
  }
}

TEST_F(DispatchTest, SetInterfaceSwitches) {
  harness.interfaces = {test::iface("eth0", "10.0.0.1"), test::iface("wlan0", "192.168.1.4")};
  const auto logged = dispatch(SetInterface{"wlan0"});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, Level::Info);
  EXPECT_EQ(harness.state->get_active_interface(), "wlan0");
}

TEST_F(DispatchTest, RefreshDevicesPublishesTheDeviceListToEveryone) {
  test::EventLog events(*harness.events);
  EXPECT_EQ(dispatch(RefreshDevices{}),
            (std::vector<Logged>{{Level::Debug, "WS command: refresh_devices", {{"client_id", "7"}}}}));
  EXPECT_EQ(events.take_json(), std::vector<std::string>{R"({"type":"DeviceList","payload":[]})"});

  harness.add_device("10.0.0.5");
  events.take();
  harness.advance(state::kRefreshWindow);
  dispatch(RefreshDevices{});
  const auto published = events.take();
  ASSERT_EQ(published.size(), 1u);
  const auto& list = std::get<state::DeviceList>(published[0]).devices;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].address, "10.0.0.5");
}

// The addresses in every DeviceList among `published`, one list each.
std::vector<std::vector<std::string>> lists_in(const std::vector<state::StateChange>& published) {
  std::vector<std::vector<std::string>> lists;
  for (const auto& message : published) {
    const auto* list = std::get_if<state::DeviceList>(&message);
    if (!list) continue;
    std::vector<std::string> addresses;
    for (const auto& device : list->devices) addresses.push_back(device.address);
    std::sort(addresses.begin(), addresses.end());
    lists.push_back(std::move(addresses));
  }
  return lists;
}

// A list goes to every client: requests close together share one, read after the last of them,
// and asking never waits; a client's next other command waits until the list it asked for went
// out, so that the client gets its list before that command's events.
TEST_F(DispatchTest, RefreshRequestsCloseTogetherShareOneListReadAfterThem) {
  harness.add_device("10.0.0.5");
  test::EventLog events(*harness.events);
  CommandSender first{1, "192.168.1.41", {}};
  CommandSender second{2, "192.168.1.42", {}};
  harness.run(dispatch_client_command(harness.state, first, RefreshDevices{}));
  EXPECT_EQ(lists_in(events.take()), (std::vector<std::vector<std::string>>{{"10.0.0.5"}}))
      << "the first request of a quiet window is answered at once";

  harness.run(dispatch_client_command(harness.state, first, RefreshDevices{}));
  harness.run(dispatch_client_command(harness.state, second, RefreshDevices{}));
  EXPECT_TRUE(lists_in(events.take()).empty());
  // A device that comes meanwhile is in the list that answers them.
  harness.add_device("10.0.0.6", true, "MK8-0A1B2D");
  events.take();
  bool edited = false;
  asio::co_spawn(harness.io, dispatch_client_command(harness.state, second, SetFs{"10.0.0.5", 2}),
                 [&edited](std::exception_ptr) { edited = true; });
  harness.advance(state::kRefreshWindow - 1ms);
  EXPECT_FALSE(edited) << "the edit ran before the list its client asked for";
  EXPECT_TRUE(events.take().empty());
  harness.advance(1ms);
  EXPECT_TRUE(edited);
  const auto published = events.take();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(lists_in({published.front()}), (std::vector<std::vector<std::string>>{{"10.0.0.5", "10.0.0.6"}}));
  EXPECT_TRUE(std::holds_alternative<state::FsUpdate>(published.back()));
}

// Clients asking for the list as fast as they can cost everyone one list a window, and nothing once
// they stop; the last requests are answered too.
TEST_F(DispatchTest, AFloodOfRefreshRequestsCostsOneListAWindow) {
  harness.add_device("10.0.0.5");
  test::EventLog events(*harness.events);
  std::vector<CommandSender> clients;
  for (std::uint64_t i = 0; i < 10; ++i) clients.push_back({i, "192.168.1." + std::to_string(50 + i), {}});
  std::size_t lists = 0;
  constexpr auto kFlood = 1s;
  const auto start = harness.clock->now();
  while (harness.clock->now() - start < kFlood) {
    for (auto& client : clients) harness.run(dispatch_client_command(harness.state, client, RefreshDevices{}));
    lists += lists_in(events.take()).size();
    harness.advance(1ms);
  }
  lists += lists_in(events.take()).size();
  EXPECT_LE(lists, static_cast<std::size_t>(kFlood / state::kRefreshWindow) + 1) << "lists during the flood";
  // The last requests were answered at the end of their window: the client's next command runs at
  // once, and no list follows.
  harness.run(dispatch_client_command(harness.state, clients.back(), SetFs{"10.9.9.9", 1}));
  harness.advance(10 * state::kRefreshWindow);
  EXPECT_TRUE(events.take().empty());
}

TEST_F(DispatchTest, SendCommandIsOnlyLoggedWithAPreviewOfWholeCharacters) {
  test::EventLog events(*harness.events);
  struct Case {
    std::string data;
    std::string data_len;
    std::string preview;
  };
  std::string two_byte;
  for (int i = 0; i < 120; ++i) two_byte += "é";
  std::string mixed = std::string(99, 'a') + "€" + "b";  // the 100th character takes three bytes
  const std::vector<Case> cases = {
      {std::string(250, 'x'), "250", std::string(100, 'x')},
      {two_byte, "240", two_byte.substr(0, 200)},
      {mixed, "103", std::string(99, 'a') + "€"},
      {"short", "5", "short"},
      {"", "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_len);
    EXPECT_EQ(
        dispatch(SendCommand{"10.0.0.5", c.data}),
        (std::vector<Logged>{
            {Level::Info,
             "WS command: send_command (TODO: implement UDP send)",
             {{"client_id", "7"}, {"target", "10.0.0.5"}, {"data_len", c.data_len}, {"data_preview", c.preview}}}}));
  }
  EXPECT_TRUE(events.take().empty());
  EXPECT_TRUE(harness.packets().empty());
}

}  // namespace
}  // namespace vlz::ws
