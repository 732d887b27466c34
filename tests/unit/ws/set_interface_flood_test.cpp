// One client that sends set_interface as fast as the network carries it. Its requests are merged
// while a switch is under way, so the flood costs a switch for each one that can be carried out and
// ends on the name it asked for last; and the lines it causes, in the dispatcher and in the state
// alike and whatever their level, are held to a burst per client address.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "unit/state/state_harness.hpp"
#include "ws/dispatch.hpp"

namespace vlz::ws {
namespace {

using namespace wire;

constexpr int kCommands = 1000;
const CommandSender kFlooder{4201, "192.168.1.41", {}};
const CommandSender kBystander{4202, "192.168.1.42", {}};
// A burst of 10 lines per statement and client, then about one a second; the flood takes far
// less than a second, with room left for a slow machine.
constexpr std::size_t kMostLinesPerMessage = 20;

class SetInterfaceFlood : public ::testing::Test {
 protected:
  SetInterfaceFlood() {
    harness.interfaces = {test::iface("eth0", "10.0.0.1"), test::iface("eth1", "10.0.1.1")};
    EXPECT_TRUE(harness.state->switch_interface("eth0").ok());
  }

  // The commands, dispatched one after another as the client's session does, before the runtime
  // gets to whatever they start; then the runtime runs.
  void send(const CommandSender& client, std::vector<std::string> names) {
    auto commands = [](std::shared_ptr<state::AppState> state, CommandSender sender,
                       std::vector<std::string> all) -> asio::awaitable<void> {
      for (auto& name : all) {
        // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
        auto command = dispatch_client_command(state, sender, SetInterface{std::move(name)});
        co_await std::move(command);
      }
    };
    asio::co_spawn(harness.io, commands(harness.state, client, std::move(names)), [](std::exception_ptr error) {
      if (error) std::rethrow_exception(error);
    });
    harness.drain();
  }

  // A capture of every line from now on, with every rate limit afresh.
  log::ScopedCapture& capture_afresh() {
    capture.reset();
    return capture.emplace("trace");
  }

  std::map<std::string, std::size_t> lines_per_message() const {
    std::map<std::string, std::size_t> counts;
    for (const auto& e : capture->events()) ++counts[e.message];
    return counts;
  }

  std::size_t switches() {
    std::size_t count = 0;
    for (const auto& m : events.take()) count += std::holds_alternative<state::InterfaceChanged>(m);
    return count;
  }

  test::StateHarness harness;
  test::EventLog events{*harness.events};
  std::optional<log::ScopedCapture> capture;
};

std::vector<std::string> repeated(std::vector<std::string> names) {
  std::vector<std::string> out;
  for (int i = 0; i < kCommands; ++i) out.push_back(names[static_cast<std::size_t>(i) % names.size()]);
  return out;
}

TEST_F(SetInterfaceFlood, EndsOnTheLastNameAfterOneSwitchAndFewLines) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::string active_after;
    std::size_t switches;
  };
  const std::vector<Case> cases = {
      {"the active interface's name", repeated({"eth0"}), "eth0", 1},
      {"two names in turn, eth0 last", repeated({"eth1", "eth0"}), "eth0", 1},
      {"eth1 last", repeated({"eth0", "eth1", "eth1", "eth0", "eth1"}), "eth1", 1},
      {"a name the host does not have", repeated({"nosuch0"}), "eth1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_afresh();
    switches();
    // Longer than any least time between two switches: the last flood's switch is long over.
    harness.advance(std::chrono::seconds(5));
    send(kFlooder, c.names);
    EXPECT_EQ(harness.state->get_active_interface(), c.active_after);
    EXPECT_EQ(switches(), c.switches);
    for (const auto& [message, count] : lines_per_message()) {
      EXPECT_LE(count, kMostLinesPerMessage) << message;
    }
  }
}

TEST_F(SetInterfaceFlood, EveryUnknownNameIsRefusedToItsOwnClientWhoseLinesTheFloodDoesNotHoldBack) {
  capture_afresh();
  send(kFlooder, repeated({"nosuch0"}));
  capture->clear();
  send(kBystander, {"nosuch1"});
  const auto failed = capture->with_message("WS command: set_interface failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Error);
  EXPECT_EQ(failed[0].field("client_id"), std::to_string(kBystander.client_id));
  EXPECT_EQ(failed[0].field("error"), "Interface 'nosuch1' not found");
  EXPECT_EQ(capture->with_message("Interface not found").size(), 1u);
  EXPECT_EQ(capture->with_message("WS command: set_interface").size(), 1u);
  EXPECT_EQ(harness.state->get_active_interface(), "eth0");
}

}  // namespace
}  // namespace vlz::ws
