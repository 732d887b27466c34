#include "poller/monitoring_watch.hpp"

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "poller_harness.hpp"
#include "protocol/sequence.hpp"
#include "util/joinable_task.hpp"

namespace vlz::test {
namespace {

using std::chrono::milliseconds;

constexpr const char* kSilent = "MONITORING silent — flagging device as not broadcasting";

// The watch on the manual clock, by which ages grow 500 ms per tick.
class WatchTest : public ::testing::Test {
 protected:
  ~WatchTest() override {
    cancel.cancel();
    h.drain();
  }

  void start() {
    task.emplace(util::JoinableTask::spawn(h.io.get_executor(),
                                           poller::run_monitoring_watch(h.state, cancel, rebuild, h.services, reception)));
    h.drain();
  }

  PollerHarness h;
  util::CancellationToken cancel;
  std::shared_ptr<util::Notify> rebuild = std::make_shared<util::Notify>();
  std::shared_ptr<poller::ReceptionHorizon> reception = h.caught_up_reception();
  std::optional<util::JoinableTask> task;
};

TEST_F(WatchTest, FirstLookComesAtOnceAndAsksForARebuildForADeviceNeverHeard) {
  h.register_device("10.0.0.5", std::nullopt);
  EventLog events(*h.events);
  start();
  EXPECT_TRUE(rebuild->take());
  EXPECT_TRUE(events.take().empty());
}

TEST_F(WatchTest, FreshDevicesAskForNothing) {
  h.register_device("10.0.0.5", milliseconds(0));
  start();
  EXPECT_FALSE(rebuild->take());
}

TEST_F(WatchTest, SilentDeviceIsFlaggedOnceAndKeepsAskingForARebuild) {
  h.register_device("10.0.0.5", milliseconds(200), "MK8-000001");  // 1.2 s old at the third look
  h.register_device("10.0.0.6", milliseconds(0), "MK8-000002");    // exactly 1.0 s old then
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  h.tick(milliseconds(500));
  EXPECT_FALSE(rebuild->take());

  h.tick(milliseconds(500));
  auto flagged = capture.with_message(kSilent);
  ASSERT_EQ(flagged.size(), 1u);
  EXPECT_EQ(flagged[0].field("address"), "10.0.0.5");
  EXPECT_EQ(flagged[0].field("age_ms"), "1200");
  EXPECT_EQ(flagged[0].field("device_name"), "Some(\"MK8-000001\")");
  EXPECT_EQ(flagged[0].target, "vl_zaderivezu::network::device_poller");
  const auto changed = capture.with_message("Monitoring state changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].field("broadcasting"), "false");
  auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(as<state::DeviceOnline>(msgs[0]).device.address, "10.0.0.5");
  EXPECT_FALSE(as<state::DeviceOnline>(msgs[0]).device.online);
  EXPECT_TRUE(rebuild->take());
  EXPECT_TRUE(h.state->get_device("10.0.0.6")->online);

  // Still silent: no new event, but the request again; the 1.5 s old device is flagged now.
  capture.clear();
  h.tick(milliseconds(500));
  flagged = capture.with_message(kSilent);
  ASSERT_EQ(flagged.size(), 1u);
  EXPECT_EQ(flagged[0].field("address"), "10.0.0.6");
  EXPECT_EQ(flagged[0].field("age_ms"), "1500");
  EXPECT_EQ(events.take().size(), 1u);
  EXPECT_TRUE(rebuild->take());

  capture.clear();
  h.tick(milliseconds(500));
  EXPECT_TRUE(capture.with_message(kSilent).empty());
  EXPECT_TRUE(events.take().empty());
  EXPECT_TRUE(rebuild->take());
}

// The wall clock is stepped (by NTP at boot, after a suspend) right after a datagram; the watch
// looks at 0, 500, 1000 and 1500 ms on the steady clock, while the device goes on sending before
// every look or stops. Only the steady clock decides: a live device is never flagged, a silent one
// is flagged at the look after 1 s, and last_seen keeps the wall-clock time each datagram came.
TEST(WatchClocks, SilenceIsJudgedByTheSteadyClockWhateverTheWallClockDoes) {
  struct Case {
    const char* name;
    std::chrono::hours wall_step;
    bool keeps_sending;
    std::optional<int> flagged_at_look;
  };
  const Case cases[] = {
      {"a day forward, the device live", std::chrono::hours(24), true, std::nullopt},
      {"an hour back, the device live", std::chrono::hours(-1), true, std::nullopt},
      {"a day forward, the device stopped", std::chrono::hours(24), false, 3},
      {"an hour back, the device stopped", std::chrono::hours(-1), false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PollerHarness h;
    util::CancellationToken cancel;
    auto rebuild = std::make_shared<util::Notify>();
    log::ScopedCapture capture("vl_zaderivezu=debug");
    h.register_device("10.0.0.5", milliseconds(0));
    h.wall += c.wall_step;
    auto watch = util::JoinableTask::spawn(h.io.get_executor(),
                                           poller::run_monitoring_watch(h.state, cancel, rebuild, h.services,
                                                                        h.caught_up_reception()));
    std::optional<int> flagged_at;
    for (int look = 0; look < 4; ++look) {
      if (look > 0) {
        h.wall += milliseconds(500);
        h.clock->advance_without_waking(milliseconds(500));
      }
      if (c.keeps_sending) {
        ASSERT_TRUE(h.state->apply_monitoring("10.0.0.5", {static_cast<std::uint16_t>(look + 2), {}},
                                              {h.wall, h.clock->now()}));
      }
      h.advance(milliseconds(0));
      if (!flagged_at && !capture.with_message(kSilent).empty()) flagged_at = look;
      EXPECT_EQ(rebuild->take(), flagged_at.has_value()) << "at look " << look;
    }
    EXPECT_EQ(flagged_at, c.flagged_at_look);
    if (flagged_at) {
      EXPECT_EQ(capture.with_message(kSilent)[0].field("age_ms"), "1500");
    }
    const auto device = h.state->get_device("10.0.0.5");
    EXPECT_EQ(device->online, c.keeps_sending);
    if (c.keeps_sending) {
      EXPECT_EQ(device->last_seen, h.wall);
    }
    cancel.cancel();
    h.drain();
    EXPECT_EQ(h.run(watch.join()), std::nullopt);
  }
}

TEST_F(WatchTest, SequenceWindowIsReportedOnEverySecondTick) {
  (void)protocol::take_sequence_window();
  protocol::SourceTable sources;
  const auto duplicate = [&] {
    (void)protocol::check_source_sequence(sources, "10.0.0.5", 7, {});
    (void)protocol::check_source_sequence(sources, "10.0.0.5", 7, {});
  };
  log::ScopedCapture capture("trace");
  constexpr const char* kNoise = "MONITORING path-multiplex noise (1 s window) — Hyper-V/WSL bridge";

  duplicate();
  start();  // tick at 0 ms: no report
  EXPECT_TRUE(capture.with_message(kNoise).empty());
  h.tick(milliseconds(500));  // 500 ms: report
  auto reports = capture.with_message(kNoise);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].field("duplicates"), "1");

  duplicate();
  h.tick(milliseconds(500));  // 1000 ms: no report
  EXPECT_EQ(capture.with_message(kNoise).size(), 1u);
  h.tick(milliseconds(500));  // 1500 ms: report
  EXPECT_EQ(capture.with_message(kNoise).size(), 2u);
}

TEST_F(WatchTest, LooksMissedWhileHeldUpFollowWithoutDelay) {
  h.register_device("10.0.0.5", milliseconds(0));
  (void)protocol::take_sequence_window();
  log::ScopedCapture capture("trace");
  start();
  // Three looks fall due at once: the device is flagged (1.5 s old) by the first of them.
  h.clock->advance_without_waking(milliseconds(1500));
  h.advance(milliseconds(0));
  const auto flagged = capture.with_message(kSilent);
  ASSERT_EQ(flagged.size(), 1u);
  EXPECT_EQ(flagged[0].field("age_ms"), "1500");
  EXPECT_TRUE(rebuild->take());
  // The next look is due 2 s after the start, not 500 ms after the burst.
  h.tick(milliseconds(499));
  EXPECT_FALSE(rebuild->take());
  h.tick(milliseconds(1));
  EXPECT_TRUE(rebuild->take());
}

TEST_F(WatchTest, CancellationBetweenTicksEndsWithoutAnotherLook) {
  h.register_device("10.0.0.5", std::nullopt);
  start();
  EXPECT_TRUE(rebuild->take());
  log::ScopedCapture capture("trace");
  cancel.cancel();
  h.drain();
  EXPECT_EQ(h.run(task->join()), std::nullopt);
  h.tick(milliseconds(500));
  EXPECT_FALSE(rebuild->take());
  EXPECT_TRUE(capture.events().empty());
}

// A device that is not broadcasting keeps asking for a rebuild, but not while reception is late:
// datagrams that wait on the socket, or a drain under way, with reception's last look more than
// 100 ms before the watch's. Such a socket is not wedged, and a rebuild would throw away what it
// holds.
TEST(WatchRebuild, NoRebuildIsAskedForWhileReceptionIsLate) {
  struct Case {
    const char* what;
    bool waiting;
    bool draining;
    std::optional<milliseconds> last_look_ago;
    bool asks;
  };
  const Case cases[] = {
      {"reception has taken everything in", false, false, milliseconds(900), true},
      {"datagrams wait, reception looked a tick ago", true, false, milliseconds(2), true},
      {"datagrams wait, reception looked 100 ms ago", true, false, milliseconds(100), true},
      {"datagrams wait, reception looked 101 ms ago", true, false, milliseconds(101), false},
      {"a drain under way for 300 ms", false, true, milliseconds(300), false},
      {"datagrams wait, reception never looked", true, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PollerHarness h;
    h.register_device("10.0.0.5", std::nullopt);  // never heard
    asio::ip::udp::socket socket(h.io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    const auto target = socket.local_endpoint();
    auto reception = std::make_shared<poller::ReceptionHorizon>(socket.release());
    if (c.last_look_ago) reception->looked(h.clock->now() - *c.last_look_ago);
    if (c.draining) reception->drain_begins();
    if (c.waiting) {
      asio::ip::udp::socket sender(h.io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
      sender.send_to(asio::buffer("x", 1), target);
    }
    util::CancellationToken cancel;
    auto rebuild = std::make_shared<util::Notify>();
    auto watch = util::JoinableTask::spawn(h.io.get_executor(),
                                           poller::run_monitoring_watch(h.state, cancel, rebuild, h.services, reception));
    h.drain();
    EXPECT_EQ(rebuild->take(), c.asks);
    cancel.cancel();
    h.drain();
  }
}

}  // namespace
}  // namespace vlz::test
