// The set-up hook against a state built from fakes: what it starts, in which order, what each
// task finds in the state when it starts, and the log events of every branch of the restore.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/setup_hook.hpp"
#include "log/log.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::app {
namespace {

using test::iface;

// What a task saw of the state at the moment the hook started it.
struct TaskStart {
  // The task's name as passed to body, used by start_of to find this record.
  std::string task;
  config::ChannelNames names;
  std::optional<std::string> active_interface;
};

class HookRun {
 public:
  // Runs the hook; `listed` is what the hook enumerates, `state_interfaces` what the state's own
  // switch enumerates (they differ when an interface vanishes in between).
  void run(std::vector<net::InterfaceRecord> listed, config::AppConfig config,
           std::optional<std::vector<net::InterfaceRecord>> state_interfaces = std::nullopt) {
    // Without a separate list the switch sees what the hook listed; an empty list here makes an
    // interface that was listed unknown by the time the restore tries to switch to it.
    harness.interfaces = state_interfaces.value_or(listed);
    // Every fake appends to steps when called, so the test sees the hook's calls and the task
    // starts in one ordered list.
    SetupServices services{
        .runtime = runtime.get_executor(),
        .list_interfaces =
            [this, listed] {
              steps.push_back("list_interfaces");
              return listed;
            },
        .load_config =
            [this, config] {
              steps.push_back("load_config");
              return config;
            },
        .tasks = {.web_server = body("web_server"),
                  .mdns_browser = body("mdns_browser"),
                  .mdns_advertiser = body("mdns_advertiser"),
                  .device_poller = body("device_poller"),
                  .interface_return_watch = watch_body()},
    };
    // Runs synchronously: task bodies are called during setup_app, but their coroutines run only
    // when run_tasks polls the io_context.
    setup_app(services, harness.state);
  }

  // Runs what the hook spawned.
  void run_tasks() {
    // restart is needed because a poll that ran out of work leaves the io_context stopped; poll
    // then runs whatever is ready and returns without blocking.
    runtime.restart();
    runtime.poll();
  }

  // Throws when the task never started, so a missing start fails the test with the task's name
  // instead of reading an empty record.
  const TaskStart& start_of(const std::string& task) const {
    for (const auto& s : starts) {
      if (s.task == task) return s;
    }
    throw std::runtime_error("task not started: " + task);
  }

  test::StateHarness harness;
  asio::io_context runtime;
  std::vector<std::string> steps;  // hook steps and task starts, in order
  std::vector<TaskStart> starts;
  // Filled only by the coroutines, so it stays empty until run_tasks; the tests use that to tell a
  // started task from one that ran.
  std::map<std::string, int> runs;  // task → times its body ran
  // Stays nullopt if the watch was never started, and also when it was started with nullopt.
  std::optional<std::string> awaited;  // what the interface watch was given to await

 private:
  // Records the saved interface the hook passes, then behaves as every other body does.
  InterfaceWatchBody watch_body() {
    return [this](std::shared_ptr<state::AppState> state, std::optional<std::string> saved) {
      awaited = std::move(saved);
      return body("interface_return_watch")(std::move(state));
    };
  }
  TaskBody body(std::string task) {
    // The start is recorded when the hook calls the body, with a snapshot of the state's names and
    // active interface at that moment; the returned coroutine is what the hook spawns.
    return [this, task](std::shared_ptr<state::AppState> state) -> asio::awaitable<void> {
      steps.push_back("start " + task);
      starts.push_back({task, state->channel_names(), state->get_active_interface()});
      return ran(task);
    };
  }
  // Because asio awaitables start lazily, this increment happens only once the spawned coroutine
  // is resumed by a poll.
  asio::awaitable<void> ran(std::string task) {
    ++runs[task];
    co_return;
  }
};

// One device whose channels 0 and 3 carry names; used to see when and how the saved names reach
// the state.
const config::ChannelNames kSavedNames{{"MK8-0A1B2C", {{0, "Kick"}, {3, "Vox"}}}};

TEST(SetupHook, StartsEachTaskOnceInOrderAroundTheRestore) {
  HookRun h;
  log::ScopedCapture capture("vl_zaderivezu=info");
  // eth0 is both listed and saved, so this run takes the successful restore branch.
  h.run({iface("eth0", "10.0.0.1")}, {.active_interface = "eth0", .channel_names = kSavedNames});

  // Discovery tasks start before interfaces are listed and the configuration is loaded; the web
  // server, poller and watch start only after the restore.
  const std::vector<std::string> expected{"start mdns_browser",   "start mdns_advertiser",
                                          "list_interfaces",      "load_config",
                                          "start web_server",     "start device_poller",
                                          "start interface_return_watch"};
  EXPECT_EQ(h.steps, expected);
  h.run_tasks();
  // One entry per task with count 1: no task body was spawned twice.
  EXPECT_EQ(h.runs, (std::map<std::string, int>{{"device_poller", 1},
                                                {"interface_return_watch", 1},
                                                {"mdns_advertiser", 1},
                                                {"mdns_browser", 1},
                                                {"web_server", 1}}));

  std::vector<std::string> messages;
  for (const auto& e : capture.events()) {
    if (e.target == "vl_zaderivezu") messages.push_back(e.message);
  }
  // One "Found" event for the single listed interface, then the restore, then the ready event
  // last.
  EXPECT_EQ(messages, (std::vector<std::string>{"Found network interface", "Restored saved interface",
                                                "VL Zaderivezu ready"}));
}

TEST(SetupHook, WebServerStartsOnlyOnceTheSavedChannelNamesAreInTheState) {
  HookRun h;
  h.run({iface("eth0", "10.0.0.1")}, {.active_interface = std::nullopt, .channel_names = kSavedNames});
  // Nothing is restored here, yet the web server must already see the loaded names when it starts.
  EXPECT_EQ(h.start_of("web_server").names, kSavedNames);
}

TEST(SetupHook, DevicePollerStartsOnTheRestoredInterface) {
  HookRun h;
  // Two interfaces listed and eth1 saved, so the restore must pick the second one rather than the
  // first listed.
  h.run({iface("eth0", "10.0.0.1"), iface("eth1", "10.0.1.1")}, {.active_interface = "eth1", .channel_names = {}});
  EXPECT_EQ(h.start_of("device_poller").active_interface, "eth1");
  EXPECT_EQ(h.start_of("interface_return_watch").active_interface, "eth1");
  // The discovery tasks start before anything is restored; the restart signal moves them on.
  EXPECT_EQ(h.start_of("mdns_browser").active_interface, std::nullopt);
}

TEST(SetupHook, TheInterfaceWatchAwaitsTheSavedInterfaceOnlyWhenItCouldNotBeRestored) {
  struct Case {
    const char* what;
    std::vector<net::InterfaceRecord> listed;
    std::optional<std::vector<net::InterfaceRecord>> at_switch;
    std::optional<std::string> saved;
    std::optional<std::string> awaited;
  };
  // The watch is given the saved name when it is absent from the list (usb0) or listed but unknown
  // to the state's switch; it gets nothing when the restore succeeds or nothing was saved.
  const Case cases[] = {
      {"restored", {iface("eth0", "10.0.0.1")}, std::nullopt, "eth0", std::nullopt},
      {"absent at start-up", {iface("eth0", "10.0.0.1")}, std::nullopt, "usb0", "usb0"},
      {"gone by the switch", {iface("usb0", "10.0.0.2")}, std::vector<net::InterfaceRecord>{}, "usb0", "usb0"},
      {"none saved", {iface("eth0", "10.0.0.1")}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HookRun h;
    h.run(c.listed, {.active_interface = c.saved, .channel_names = {}}, c.at_switch);
    EXPECT_EQ(h.awaited, c.awaited);
    // The hook only starts the bodies; none of them has run before run_tasks.
    EXPECT_EQ(h.runs.size(), 0u);
    h.run_tasks();
    EXPECT_EQ(h.runs["interface_return_watch"], 1);
  }
}

TEST(SetupHook, LoadedChannelNamesReplaceTheStateWholeWithoutAnEvent) {
  HookRun h;
  // Names already in the state before the hook runs; the loaded ones must replace them entirely,
  // so OLD-DEVICE does not survive a merge.
  h.harness.state->replace_channel_names({{"OLD-DEVICE", {{1, "Old"}}}});
  test::EventLog events(*h.harness.events);
  h.run({iface("eth0", "10.0.0.1")}, {.active_interface = std::nullopt, .channel_names = kSavedNames});
  EXPECT_EQ(h.harness.state->channel_names(), kSavedNames);
  // Replacing names on load raises no state event, and settling saves then finds none, so loading
  // does not rewrite the file.
  EXPECT_TRUE(events.take().empty());
  h.harness.settle_saves();
  EXPECT_TRUE(h.harness.saves.empty());
}

TEST(SetupHook, LogsEachListedInterfaceAndTheReadyEvent) {
  HookRun h;
  log::ScopedCapture capture("vl_zaderivezu=info");
  // An interface with neither address nor MAC, to see how absent values are logged.
  net::InterfaceRecord bare{"wlan0", std::nullopt, std::nullopt, false, false};
  h.run({iface("eth0", "10.0.0.1"), bare}, {});

  const auto found = capture.with_message("Found network interface");
  ASSERT_EQ(found.size(), 2u);
  // Present values are logged as Some("…") and absent ones as None; the MAC comes from the iface
  // helper.
  EXPECT_EQ(found[0].fields, (std::vector<std::pair<std::string, std::string>>{
                                 {"name", "eth0"}, {"ip", R"(Some("10.0.0.1"))"}, {"mac", R"(Some("00:11:22:33:44:55"))"}}));
  EXPECT_EQ(found[1].fields, (std::vector<std::pair<std::string, std::string>>{
                                 {"name", "wlan0"}, {"ip", "None"}, {"mac", "None"}}));

  const auto ready = capture.with_message("VL Zaderivezu ready");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].level, log::Level::Info);
  // interface_count counts every listed interface, the one without addresses included.
  EXPECT_EQ(ready[0].fields,
            (std::vector<std::pair<std::string, std::string>>{{"web_port", "8080"},
                                                              {"udp_port", "1312"},
                                                              {"mdns_service", "_veltran._udp.local."},
                                                              {"interface_count", "2"}}));
}

// Every branch of the restore: the event it logs (with its fields), the interface that ends up
// active, and whether the configuration was written.
TEST(SetupHook, RestoresTheSavedInterfaceOnlyWhenItIsListed) {
  struct Case {
    std::string name;
    std::vector<net::InterfaceRecord> listed;
    std::optional<std::vector<net::InterfaceRecord>> at_switch;
    std::optional<std::string> saved;
    std::string event;  // "" for none
    std::vector<std::pair<std::string, std::string>> fields;
    std::optional<std::string> active;
  };
  // The saved name is matched exactly: "ETH0" against "eth0" takes the same branch as an empty
  // list, and the event lists what was available. A name listed but unknown to the switch takes a
  // different branch and logs the switch's error.
  const std::vector<Case> cases{
      {"nothing saved", {iface("eth0", "10.0.0.1")}, std::nullopt, std::nullopt, "", {}, std::nullopt},
      {"saved and listed",
       {iface("eth0", "10.0.0.1")},
       std::nullopt,
       "eth0",
       "Restored saved interface",
       {{"interface", "eth0"}},
       "eth0"},
      {"letter case differs",
       {iface("eth0", "10.0.0.1"), iface("wlan0", "10.0.1.1")},
       std::nullopt,
       "ETH0",
       "Saved interface no longer exists \u2014 leaving unset",
       {{"saved", "ETH0"}, {"available", R"(["eth0", "wlan0"])"}},
       std::nullopt},
      {"no interfaces at all",
       {},
       std::nullopt,
       "eth0",
       "Saved interface no longer exists \u2014 leaving unset",
       {{"saved", "eth0"}, {"available", "[]"}},
       std::nullopt},
      {"vanished before the switch",
       {iface("eth0", "10.0.0.1")},
       std::vector<net::InterfaceRecord>{},
       "eth0",
       "Failed to restore saved interface \u2014 leaving unset",
       {{"interface", "eth0"}, {"error", "Interface 'eth0' not found"}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HookRun h;
    log::ScopedCapture capture("vl_zaderivezu=info");
    h.run(c.listed, {.active_interface = c.saved, .channel_names = kSavedNames}, c.at_switch);

    std::vector<log::CapturedEvent> restore_events;
    for (const auto& e : capture.events()) {
      // Drops the two events logged on every run, leaving only what the restore itself logged.
      if (e.target == "vl_zaderivezu" && e.message != "Found network interface" && e.message != "VL Zaderivezu ready") {
        restore_events.push_back(e);
      }
    }
    if (c.event.empty()) {
      EXPECT_TRUE(restore_events.empty());
    } else {
      ASSERT_EQ(restore_events.size(), 1u);
      EXPECT_EQ(restore_events[0].message, c.event);
      EXPECT_EQ(restore_events[0].fields, c.fields);
      // A successful restore logs at Info; both failure branches log at Warn.
      EXPECT_EQ(restore_events[0].level, c.active ? log::Level::Info : log::Level::Warn);
    }
    EXPECT_EQ(h.harness.state->get_active_interface(), c.active);
    // A successful restore saves, with the loaded names; nothing else writes the file.
    h.harness.settle_saves();
    // Exactly one save for a successful restore, none for the failure branches.
    ASSERT_EQ(h.harness.saves.size(), c.active ? 1u : 0u);
    if (c.active) {
      EXPECT_EQ(h.harness.saves[0], (config::AppConfig{.active_interface = c.active, .channel_names = kSavedNames}));
    }
    // The count follows what the hook listed, even in the case whose switch saw no interfaces.
    EXPECT_EQ(capture.with_message("VL Zaderivezu ready").at(0).field("interface_count"),
              std::to_string(c.listed.size()));
  }
}

// An empty tasks set: the hook must skip every task without failing.
TEST(SetupHook, TasksNotWiredYetAreSkipped) {
  test::StateHarness harness;
  log::ScopedCapture capture("vl_zaderivezu=info");
  asio::io_context runtime;
  setup_app({.runtime = runtime.get_executor(),
             .list_interfaces = [] { return std::vector<net::InterfaceRecord>{}; },
             .load_config = [] { return config::AppConfig{}; },
             .tasks = {}},
            harness.state);
  // poll returning 0 shows nothing was spawned, while the ready event is still logged once.
  EXPECT_EQ(runtime.poll(), 0u);
  EXPECT_EQ(capture.with_message("VL Zaderivezu ready").size(), 1u);
}

}  // namespace
}  // namespace vlz::app
