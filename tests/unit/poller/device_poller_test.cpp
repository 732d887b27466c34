#include "poller/device_poller.hpp"

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "monitoring_datagram.hpp"
#include "poller_harness.hpp"

namespace vlz::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kWedged = "RX socket suspected wedged — rebuilding (devices preserved)";
constexpr const char* kCooldown = "Rebuild requested but cooldown active — ignoring";
constexpr const char* kRestarting = "Device poller restarting (interface change)";
constexpr const char* kSilent = "MONITORING silent — flagging device as not broadcasting";

// The supervisor on the manual clock with loopback sockets in place of the multicast socket.
class SupervisorTest : public ::testing::Test {
 protected:
  SupervisorTest() { h.interfaces = {iface("eth0", "10.0.0.1"), iface("eth1", "10.0.1.1")}; }

  void start() {
    asio::co_spawn(h.io, poller::supervise_device_poller(h.state, h.services), rethrow);
    h.drain();
  }
  void select(const std::string& name) { ASSERT_TRUE(h.state->switch_interface(name).ok()); }

  // Sends a MONITORING datagram from 127.0.0.5 to the newest stand-in socket.
  void send_monitoring(std::uint16_t seq) {
    asio::ip::udp::socket sender(h.io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.5"), 0));
    MonitoringFields f;
    f.seq = seq;
    sender.send_to(asio::buffer(monitoring_datagram(f)),
                   asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), h.requests.back().port));
    h.drain();
  }

  PollerHarness h;
};

TEST_F(SupervisorTest, WithoutAnInterfaceItWaitsForTheFirstSwitch) {
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  EXPECT_EQ(capture.with_message("Device poller: no interface selected, waiting for restart signal…").size(), 1u);
  EXPECT_TRUE(h.requests.empty());

  select("eth1");
  h.drain();
  EXPECT_EQ(capture.with_message(kRestarting).size(), 1u);
  ASSERT_EQ(h.requests.size(), 1u);
  EXPECT_EQ(h.requests[0].interface, "eth1");
  EXPECT_EQ(h.requests[0].ip.to_string(), "10.0.1.1");
}

TEST_F(SupervisorTest, RestartSignalMovesTheRunToTheNewInterface) {
  select("eth0");
  start();
  ASSERT_EQ(h.requests.size(), 1u);
  h.register_device("127.0.0.5", std::nullopt);  // (an interface switch empties the registry)
  send_monitoring(1);
  ASSERT_TRUE(h.state->get_device("127.0.0.5")->online);

  log::ScopedCapture capture("vl_zaderivezu=debug");
  select("eth1");
  h.drain();
  const auto stopping = capture.with_message("Device poller received restart signal, shutting down RX socket");
  ASSERT_EQ(stopping.size(), 1u);
  EXPECT_EQ(stopping[0].field("interface"), "eth0");
  EXPECT_TRUE(capture.with_message(kRestarting).empty());  // not before the 100 ms pause
  EXPECT_EQ(h.requests.size(), 1u);

  h.tick(milliseconds(100));
  EXPECT_EQ(capture.with_message(kRestarting).size(), 1u);
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.requests[1].interface, "eth1");
  EXPECT_EQ(h.requests[1].ip.to_string(), "10.0.1.1");
  EXPECT_TRUE(capture.with_message("recv task did not shut down cleanly").empty());
  EXPECT_TRUE(capture.with_message("watch task did not shut down cleanly").empty());

  // The new generation receives; the old socket is gone with its task.
  h.register_device("127.0.0.5", std::nullopt);
  send_monitoring(2);
  EXPECT_TRUE(h.state->get_device("127.0.0.5")->online);
}

TEST_F(SupervisorTest, WedgedSocketIsRebuiltAtMostOnceIn30Seconds) {
  select("eth0");
  h.register_device("127.0.0.5", std::nullopt);  // never heard: every look asks for a rebuild
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  // The first request of a run is carried out at once.
  ASSERT_EQ(capture.with_message(kWedged).size(), 1u);
  EXPECT_EQ(capture.with_message(kWedged)[0].field("interface"), "eth0");
  h.tick(milliseconds(100));
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.requests[1].interface, "eth0");

  // The new generation's first look asks again: ignored for the next 30 s, one DEBUG per look.
  auto ignored = capture.with_message(kCooldown);
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].field("cooldown_remaining_ms"), "30000");
  for (int i = 0; i < 20; ++i) h.tick(milliseconds(500));
  ignored = capture.with_message(kCooldown);
  ASSERT_EQ(ignored.size(), 21u);
  EXPECT_EQ(ignored.back().field("cooldown_remaining_ms"), "20000");
  EXPECT_EQ(h.requests.size(), 2u);

  for (int i = 0; i < 40; ++i) h.tick(milliseconds(500));
  EXPECT_EQ(capture.with_message(kWedged).size(), 2u);
  EXPECT_EQ(capture.with_message(kCooldown).size(), 60u);
  h.tick(milliseconds(100));
  EXPECT_EQ(h.requests.size(), 3u);
  // Rebuilds leave the registry alone.
  EXPECT_TRUE(h.state->get_device("127.0.0.5"));
  EXPECT_TRUE(capture.with_message(kRestarting).empty());
}

// Reception held up (the thread it shares is busy writing to clients) while the device goes on
// sending: its datagrams wait in the socket, and no look of the watch takes the device for silent
// or the socket for wedged. Once reception has taken them in, a device that stops is flagged and a
// rebuild asked for as ever.
TEST_F(SupervisorTest, ReceptionHeldUpMakesNoDeviceSilentAndNoSocketWedged) {
  asio::io_context hot;
  h.services.reception = [&hot] { return asio::any_io_executor(hot.get_executor()); };
  select("eth0");
  h.register_device("127.0.0.5", milliseconds(0));
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  hot.poll();
  std::uint16_t seq = 2;
  // 20 ms apart; reception's thread runs after each when `reception_runs`.
  const auto stream = [&](milliseconds span, bool reception_runs) {
    for (auto t = milliseconds(0); t < span; t += milliseconds(20)) {
      send_monitoring(seq++);
      h.tick(milliseconds(20));
      if (reception_runs) hot.poll();
    }
  };
  stream(seconds(1), true);
  ASSERT_EQ(h.state->get_device("127.0.0.5")->last_seq, seq - 1);

  stream(seconds(3), false);
  EXPECT_TRUE(capture.with_message(kSilent).empty());
  EXPECT_TRUE(capture.with_message(kWedged).empty());
  EXPECT_TRUE(h.state->get_device("127.0.0.5")->online);

  hot.poll();
  EXPECT_EQ(h.state->get_device("127.0.0.5")->last_seq, seq - 1);
  for (int look = 0; look < 4; ++look) {
    h.tick(milliseconds(500));
    hot.poll();
  }
  EXPECT_EQ(capture.with_message(kSilent).size(), 1u);
  EXPECT_EQ(capture.with_message(kWedged).size(), 1u);
  EXPECT_FALSE(h.state->get_device("127.0.0.5")->online);
}

TEST_F(SupervisorTest, VanishedInterfaceStopsReceptionUntilTheNextSwitch) {
  select("eth0");
  h.interfaces = {iface("eth1", "10.0.1.1")};
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  const auto unresolved = capture.with_message("Cannot resolve interface to IPv4 address — interface disappeared?");
  ASSERT_EQ(unresolved.size(), 1u);
  EXPECT_EQ(unresolved[0].field("interface"), "eth0");
  const auto error = capture.with_message("Device poller error");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].field("error"), "No IPv4 for interface 'eth0'");
  const auto logged = capture.events().size();
  h.tick(seconds(60));
  EXPECT_EQ(capture.events().size(), logged);
  EXPECT_TRUE(h.requests.empty());

  select("eth1");
  h.drain();
  EXPECT_EQ(capture.with_message(kRestarting).size(), 1u);
  ASSERT_EQ(h.requests.size(), 1u);
  EXPECT_EQ(h.requests[0].interface, "eth1");
}

TEST_F(SupervisorTest, InterfaceWithoutAnAddressIsAnError) {
  h.interfaces = {iface("eth0", std::nullopt), iface("eth1", "not an address")};
  for (const char* name : {"eth0", "eth1"}) {
    SCOPED_TRACE(name);
    select(name);
    log::ScopedCapture capture("vl_zaderivezu=debug");
    if (std::string_view(name) == "eth0") {
      start();
    } else {
      h.drain();
    }
    const auto error = capture.with_message("Device poller error");
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0].field("error"), "No IPv4 for interface '" + std::string(name) + "'");
  }
  EXPECT_TRUE(h.requests.empty());
}

TEST_F(SupervisorTest, FailedSocketBuildEndsTheRunWithItsError) {
  select("eth0");
  h.fail_socket = "Address already in use";
  log::ScopedCapture capture("vl_zaderivezu=debug");
  start();
  const auto error = capture.with_message("Device poller error");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].field("error"), "Address already in use");

  h.fail_socket.reset();
  select("eth0");
  h.drain();
  EXPECT_EQ(h.requests.size(), 1u);
}

}  // namespace
}  // namespace vlz::test
