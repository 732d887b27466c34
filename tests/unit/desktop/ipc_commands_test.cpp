/*
 * Checks run_ipc_command against a state harness. The fixture points IpcServices at the harness's
 * state and at an opener that records every URL. run() starts a command with a callback, drains
 * the harness so the work the command queued completes, and returns whatever the callback
 * delivered. The tests check the JSON each command answers, the log events it writes (message,
 * level, target and fields), interface switching, and which URLs reach the opener.
 */
#include "desktop/ipc_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::desktop {
namespace {

using test::iface;

class IpcCommands : public ::testing::Test {
 protected:
  // Both interfaces come from the iface helper, so the expected JSON shows its shared MAC and
  // is_loopback false even for "lo".
  IpcCommands() {
    harness.interfaces = {iface("eth0", "10.0.0.1"), iface("lo", "127.0.0.1")};
    services.state = harness.state;
    // The URL is recorded before any failure is returned, so a test can see the opener was reached
    // even when it fails.
    services.open_url = [this](const std::string& url) -> Result<void> {
      opened.push_back(url);
      if (opener_error) return fail(*opener_error);
      return {};
    };
  }

  // The command's answer once the runtime has done what it started.
  Result<std::string> run(IpcCommand command) {
    // The callback may run during drain rather than at once; if it never runs, "no answer" fails
    // the test instead of letting it read an empty optional.
    std::optional<Result<std::string>> answer;
    run_ipc_command(command, services, [&](Result<std::string> outcome) { answer.emplace(std::move(outcome)); });
    harness.drain();
    if (!answer) return fail("no answer");
    return std::move(*answer);
  }

  test::StateHarness harness;
  IpcServices services;
  std::vector<std::string> opened;
  std::optional<std::string> opener_error;
  // Collects log events at trace level and above for the whole test, so with_message can count and
  // inspect them.
  log::ScopedCapture capture{"trace"};
};

TEST_F(IpcCommands, GetStateWithNothingActive) {
  const auto state = run(GetState{});
  ASSERT_TRUE(state);
  EXPECT_EQ(*state,
            R"({"devices":[],"interfaces":[{"name":"eth0","ip":"10.0.0.1","mac":"00:11:22:33:44:55","is_up":true,)"
            R"("is_loopback":false},{"name":"lo","ip":"127.0.0.1","mac":"00:11:22:33:44:55","is_up":true,)"
            R"("is_loopback":false}],"active_interface":null})");
  // get_state logs exactly one Debug event, with the fixed target and no fields.
  const auto events = capture.with_message("IPC: get_state");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Debug);
  EXPECT_EQ(events[0].target, "vl_zaderivezu");
  EXPECT_TRUE(events[0].fields.empty());
}

TEST_F(IpcCommands, GetStateAndDevicesShowTheRegistry) {
  harness.select("eth0", "10.0.0.1");
  harness.add_device("10.0.0.5");
  const auto state = run(GetState{});
  ASSERT_TRUE(state);
  // Looks for a substring rather than matching the full JSON, keeping this test independent of the
  // interface entries.
  EXPECT_NE(state->find(R"("address":"10.0.0.5")"), std::string::npos);
  EXPECT_TRUE(state->ends_with(R"("active_interface":"eth0"})"));

  const auto devices = run(GetDevices{});
  ASSERT_TRUE(devices);
  EXPECT_TRUE(devices->starts_with(R"([{"address":"10.0.0.5")")) << *devices;
  EXPECT_EQ(capture.with_message("IPC: get_devices").at(0).field("count"), "1");
}

TEST_F(IpcCommands, EmptyListsAreArrays) {
  harness.interfaces.clear();
  // With no devices and no interfaces, both lists serialise as "[]", and the count field is logged
  // as the string "0".
  EXPECT_EQ(run(GetDevices{}).value(), "[]");
  EXPECT_EQ(capture.with_message("IPC: get_devices").at(0).field("count"), "0");
  EXPECT_EQ(run(ListInterfaces{}).value(), "[]");
  EXPECT_EQ(capture.with_message("IPC: list_interfaces").at(0).field("count"), "0");
}

TEST_F(IpcCommands, SetInterfaceSwitchesOrFailsWithTheSwitchsText) {
  // A successful switch answers "null", the JSON that ipc_reply_json would place under "ok".
  EXPECT_EQ(run(SetInterface{"eth0"}).value(), "null");
  EXPECT_EQ(harness.state->take_snapshot().active_interface, "eth0");

  // A failed switch returns the switch's own text and leaves eth0 active. The log event is still
  // written for both calls, at Info, with the empty name as its interface field.
  const auto missing = run(SetInterface{""});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Interface '' not found");
  EXPECT_EQ(harness.state->take_snapshot().active_interface, "eth0");
  const auto events = capture.with_message("IPC: set_interface");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].level, log::Level::Info);
  EXPECT_EQ(events[1].field("interface"), "");
}

struct UrlCase {
  const char* url;
  bool opens;
};

// Reuses the fixture, with its harness, recording opener and log capture, for each URL parameter.
class OpenExternalUrls : public IpcCommands, public ::testing::WithParamInterface<UrlCase> {};

// A refused URL fails before the opener is called and before anything is logged, and
// is_openable_url must agree with the same decision.
TEST_P(OpenExternalUrls, OnlyHttpAndHttpsReachTheOpener) {
  const std::string url = GetParam().url;
  const auto outcome = run(OpenExternal{url});
  if (GetParam().opens) {
    EXPECT_EQ(outcome.value(), "null");
    EXPECT_EQ(opened, std::vector<std::string>{url});
    ASSERT_EQ(capture.with_message("IPC: open_external").size(), 1u);
    EXPECT_EQ(capture.with_message("IPC: open_external")[0].field("url"), url);
  } else {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "refusing to open non-http(s) URL: " + url);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(capture.with_message("IPC: open_external").empty());
  }
  EXPECT_EQ(is_openable_url(url), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenExternalUrls,
    ::testing::Values(UrlCase{"https://example.com/help", true}, UrlCase{"http://a", true}, UrlCase{"http://", true},
                      UrlCase{"https://", true}, UrlCase{"HTTPS://a", false}, UrlCase{"Http://a", false},
                      UrlCase{" https://a", false}, UrlCase{"https:/a", false}, UrlCase{"http:/", false},
                      UrlCase{"mailto:", false}, UrlCase{"mailto:a@b.c", false}, UrlCase{"", false},
                      UrlCase{"javascript:", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"vlz://vlz.localhost/index.html", false}));

// The opener's error text passes through unchanged as the call's error, and the opener was called
// exactly once.
TEST_F(IpcCommands, AnOpenerFailureIsTheCallsError) {
  opener_error = "Failed to find default application for URI scheme";
  const auto outcome = run(OpenExternal{"https://example.com"});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Failed to find default application for URI scheme");
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace vlz::desktop
