// The newest-state rule of a client's backlog, and what each state event is about for it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/sample_devices.hpp"
#include "wire/server_message.hpp"
#include "ws/backlog.hpp"
#include "ws/event_reach.hpp"

namespace vlz::test {
namespace {

using Kind = ws::EventReach::Kind;

// A step of a case: "A1" is version 1 of device A's state, taken while the client is backed up,
// "=A1" the same taken while it keeps up; "ch A" is something else about device A; "list" is
// about every device; "write 2" takes the first two events into a write.
void apply(ws::Backlog<std::string>& backlog, const std::string& step) {
  // A write takes events from the front; the number is the count after "write ".
  if (step.starts_with("write ")) {
    backlog.drop_front(std::stoul(step.substr(6)));
    return;
  }
  // The "=" is stripped, so the stored event is the same text either way; only the backed-up flag
  // passed to add differs.
  const bool keeps_up = step.starts_with("=");
  const std::string event = keeps_up ? step.substr(1) : step;
  ws::EventReach reach;
  std::string device;
  // A step with a space is about the device named after the space, with Kind::device; any other
  // step but list is a state of the device named by its first letter, so "A1" is device A; list
  // keeps a default EventReach.
  if (event.find(' ') != std::string::npos) {
    device = event.substr(event.find(' ') + 1);
    reach = {Kind::device, device};
  } else if (event != "list") {
    device = event.substr(0, 1);
    reach = {Kind::device_state, device};
  }
  backlog.add(event, reach, !keeps_up);
}

TEST(Backlog, ANewerStateTakesThePlaceOfItsDevicesStateOnlyWhileNothingElseAboutItCameBetween) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;
    std::vector<std::string> waiting;
    std::size_t kept;
  };
  // Traces: in "A1 ch A A2 A3" the ch A about A stops A2 from taking A1's place, so A2 is appended
  // and A3 then replaces it; in "A1 ch B A2" the event about B does not, so A2 replaces A1 at the
  // front; in "A1 B1 write 1 A2 B2" A1 has left in the write, so A2 is appended while B2 replaces
  // the waiting B1.
  const std::vector<Case> cases = {
      {"each device keeps its place with its newest state", {"A1", "B1", "A2", "B2", "A3"}, {"A3", "B2"}, 0},
      {"a client that keeps up gets every state", {"=A1", "=B1", "=A2"}, {"A1", "B1", "A2"}, 1},
      {"once backed up, the newest waiting state is replaced", {"=A1", "=A2", "A3"}, {"A1", "A3"}, 1},
      {"a channel update keeps the state before it", {"A1", "ch A", "A2", "A3"}, {"A1", "ch A", "A3"}, 2},
      {"an offline device's state stays before its removal", {"A1", "off A", "A2"}, {"A1", "off A", "A2"}, 2},
      {"an event about another device is passed", {"A1", "ch B", "A2"}, {"A2", "ch B"}, 1},
      {"an event about every device keeps every state", {"A1", "B1", "list", "A2", "B2"}, {"A1", "B1", "list", "A2", "B2"}, 3},
      {"a state in a write is not replaced", {"A1", "B1", "write 1", "A2", "B2"}, {"B2", "A2"}, 0},
      {"a write takes the replaced state's place", {"A1", "ch A", "A2", "write 2", "A3"}, {"A3"}, 0},
      {"an emptied backlog opens again", {"A1", "write 1", "A2", "A3"}, {"A3"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ws::Backlog<std::string> backlog;
    for (const auto& step : c.steps) apply(backlog, step);
    EXPECT_EQ(std::vector<std::string>(backlog.begin(), backlog.end()), c.waiting);
    // kept() is checked against each row's count as well as the waiting order.
    EXPECT_EQ(backlog.kept(), c.kept);
  }
}

TEST(EventReach, OnlyADeviceOnlineIsADevicesWholeState) {
  const state::DeviceRecord device = discovered_unlinked_device("10.0.0.5", "MK8-000001");
  struct Case {
    state::StateChange message;
    ws::EventReach reach;
  };
  // Only DeviceOnline is a device's whole state; the other per-device updates, DeviceOffline
  // included, are about the device by address, and lists, interface changes and channel names,
  // though keyed by device name, are about every device.
  const std::vector<Case> cases = {
      {state::DeviceOnline{device}, {Kind::device_state, "10.0.0.5"}},
      {state::DeviceOffline{"10.0.0.6"}, {Kind::device, "10.0.0.6"}},
      {state::ChannelUpdate{"10.0.0.7", 3, {}}, {Kind::device, "10.0.0.7"}},
      {state::FsUpdate{"10.0.0.8", 1}, {Kind::device, "10.0.0.8"}},
      {state::LedUpdate{"10.0.0.9", 50}, {Kind::device, "10.0.0.9"}},
      {state::PotLockUpdate{"10.0.0.10", true}, {Kind::device, "10.0.0.10"}},
      {state::MrefUpdate{"10.0.0.11", 2, -1536}, {Kind::device, "10.0.0.11"}},
      {state::DeviceList{{device}}, {Kind::every_device, {}}},
      {state::InterfaceList{}, {Kind::every_device, {}}},
      {state::InterfaceChanged{}, {Kind::every_device, {}}},
      {state::ChannelNameUpdate{"MK8-000001", 2, "Kick"}, {Kind::every_device, {}}},
      {state::ChannelNamesSnapshot{}, {Kind::every_device, {}}},
  };
  for (const auto& c : cases) {
    // The message's JSON text labels a failing row.
    SCOPED_TRACE(wire::serialize_server_message(c.message));
    EXPECT_EQ(ws::reach_of(c.message), c.reach);
  }
}

}  // namespace
}  // namespace vlz::test
