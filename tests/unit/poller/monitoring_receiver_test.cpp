#include "poller/monitoring_receiver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "log/log.hpp"
#include "monitoring_datagram.hpp"
#include "poller_harness.hpp"
#include "protocol/sequence.hpp"
#include "wire/event_channel.hpp"
#include "util/joinable_task.hpp"

namespace vlz::test {
namespace {

using asio::ip::udp;
using Bytes = std::vector<std::uint8_t>;

const auto kDevice = asio::ip::make_address_v4("127.0.0.5");
const auto kStranger = asio::ip::make_address_v4("127.0.0.9");

// The receive task on a plain loopback socket, fed by senders bound to device addresses on
// 127.0.0.0/8, so each datagram's source is the address the registry knows the device by.
class ReceiverTest : public ::testing::Test {
 protected:
  ReceiverTest() {
    (void)protocol::take_sequence_window();
    task.emplace(util::JoinableTask::spawn(h.io.get_executor(),
                                           poller::run_monitoring_receiver(h.state, reception, cancel, h.services)));
    h.drain();
  }
  ~ReceiverTest() override {
    cancel.cancel();
    h.drain();
  }

  // Sends from `from` and runs the receiver until it waits for readiness again: its look one tick
  // later finds nothing more.
  void send(const Bytes& bytes, asio::ip::address_v4 from = kDevice) {
    udp::socket sender(h.io, udp::endpoint(from, 0));
    sender.send_to(asio::buffer(bytes), target);
    last_sender_port = sender.local_endpoint().port();
    h.drain();
    h.tick(poller::kReceptionTick);
  }

  // A plain loopback socket with room for a whole burst, its descriptor handed to reception.
  static udp::socket loopback_socket(asio::io_context& io) {
    udp::socket socket(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    socket.set_option(asio::socket_base::receive_buffer_size(1 << 20));
    return socket;
  }

  PollerHarness h;
  udp::socket socket = loopback_socket(h.io);
  const udp::endpoint target = socket.local_endpoint();
  util::CancellationToken cancel;
  std::shared_ptr<poller::ReceptionHorizon> reception = std::make_shared<poller::ReceptionHorizon>(socket.release());
  std::optional<util::JoinableTask> task;
  unsigned short last_sender_port = 0;
};

TEST_F(ReceiverTest, DatagramOfARegisteredDeviceReachesTheRegistry) {
  h.register_device(kDevice.to_string(), std::nullopt);
  EventLog events(*h.events);
  MonitoringFields f;
  f.seq = 700;
  f.incfg[0] = 0x0301;  // power, link group 3
  f.pdb[0] = 257;
  f.mp[0] = -32768;
  f.mh[0] = -4608;
  f.pot_min[0] = -12;
  f.pot_max[0] = 60;
  f.insta = 0x0001;
  f.firmware = {2, 10, 3};
  send(monitoring_datagram(f));

  const auto device = h.state->get_device(kDevice.to_string());
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->online);
  EXPECT_EQ(device->last_seen, h.wall - poller::kReceptionTick);  // the clock moved on by a tick since
  EXPECT_EQ(device->firmware_version, "2.10.3");
  EXPECT_EQ(device->last_seq, 700);
  ASSERT_TRUE(device->monitoring);
  EXPECT_EQ(device->monitoring->pdb[0], 257);
  const auto& c0 = device->channels.at(0);
  EXPECT_TRUE(c0.incfg.power);
  EXPECT_EQ(c0.incfg.link_id, 3);
  EXPECT_EQ(c0.pdb, 256);
  EXPECT_EQ(c0.meter_peak, std::nullopt);
  EXPECT_EQ(c0.meter_hold, -18.0f);
  EXPECT_EQ(c0.pot_min_pdb, -3072);
  EXPECT_EQ(c0.pot_max_pdb, 15360);
  EXPECT_TRUE(c0.overload);

  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_TRUE(as<state::DeviceOnline>(msgs[0]).device.online);
}

TEST_F(ReceiverTest, DatagramThatMovesAMasterMovesItsFollowers) {
  h.select("eth0", "10.0.0.1");  // a source address for CONTROL
  h.register_device(kDevice.to_string(), std::nullopt);
  EventLog events(*h.events);
  MonitoringFields f;
  for (std::uint16_t i = 0; i < 8; ++i) f.incfg[i] = static_cast<std::uint16_t>(i << 8);  // own link groups
  f.incfg[3] = 0;  // channel 3 follows channel 0
  f.pot_min[3] = -128;
  f.pot_max[3] = 127;
  f.pdb[0] = -1536;
  send(monitoring_datagram(f));

  EXPECT_EQ(h.state->get_device(kDevice.to_string())->channels.at(3).pdb, -1536);
  const auto sent = h.packets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, udp::endpoint(kDevice, 1312));
  EXPECT_EQ(sent[0].bytes, (protocol::ControlPacket{0x02, 0x02, 0x03, 0xfa, 0x00}));
  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(as<state::DeviceOnline>(msgs[0]).device.channels.at(3).pdb, 0);  // as the datagram said
  EXPECT_EQ(as<state::ChannelUpdate>(msgs[1]).channel, 3u);
}

TEST_F(ReceiverTest, BurstLongerThanABatchArrivesWholeAndInOrder) {
  h.register_device(kDevice.to_string(), std::nullopt);
  EventLog events(*h.events);
  constexpr std::uint16_t kBurst = 3 * 32 + 5;
  udp::socket device(h.io, udp::endpoint(kDevice, 0));
  MonitoringFields f;
  for (std::uint16_t seq = 1; seq <= kBurst; ++seq) {
    f.seq = seq;
    f.pdb[0] = static_cast<std::int16_t>(seq * 2);
    device.send_to(asio::buffer(monitoring_datagram(f)), target);
  }
  h.drain();

  const auto msgs = events.take();
  ASSERT_EQ(msgs.size(), kBurst);
  for (std::uint16_t seq = 1; seq <= kBurst; ++seq) {
    const auto& shown = as<state::DeviceOnline>(msgs[seq - 1]).device;
    EXPECT_EQ(shown.last_seq, seq);
    EXPECT_EQ(shown.channels.at(0).pdb, seq * 2);
  }
  EXPECT_EQ(h.state->get_device(kDevice.to_string())->packets_lost, 0u);
}

// After the hot thread was held up, hundreds of datagrams wait in the socket: the drain that takes
// them lets a subscriber on the same thread, as the clients' flush is, take the events it has
// published before they outnumber what the channel holds, so nobody lags.
TEST_F(ReceiverTest, ABacklogOfMoreDatagramsThanTheChannelHoldsLetsSubscribersKeepUp) {
  h.register_device(kDevice.to_string(), std::nullopt);
  auto events = h.events->subscribe();
  std::uint64_t taken = 0;
  std::uint64_t lagged = 0;
  const auto take_as_woken = [&]() -> asio::awaitable<void> {
    std::vector<wire::SharedEvent> ready;
    while (true) {
      auto woken = co_await events.recv();
      if (std::holds_alternative<util::Lagged>(woken)) ++lagged;
      if (!std::holds_alternative<wire::SharedEvent>(woken)) co_return;
      ++taken;
      ready.clear();
      const auto more = events.take_ready(ready, wire::kEventChannelCapacity);
      if (more.skipped > 0) ++lagged;
      taken += ready.size();
    }
  };
  asio::co_spawn(h.io, take_as_woken(), rethrow);
  h.drain();
  const std::uint16_t kWaiting = 3 * wire::kEventChannelCapacity;
  udp::socket device(h.io, udp::endpoint(kDevice, 0));
  MonitoringFields f;
  for (std::uint16_t seq = 2; seq < 2 + kWaiting; ++seq) {
    f.seq = seq;
    device.send_to(asio::buffer(monitoring_datagram(f)), target);
  }
  h.drain();
  EXPECT_EQ(lagged, 0u);
  EXPECT_EQ(taken, kWaiting);
}

// A stream is taken a tick at a time: the first datagram at once, those that come meanwhile one
// tick later, each with a DeviceOnline of its own in arrival order. A look that finds nothing
// leaves no timer behind: idle, the receiver only waits for readiness.
TEST_F(ReceiverTest, AStreamIsTakenATickAtATimeAndIdleLeavesNoTimer) {
  using std::chrono::milliseconds;
  h.register_device(kDevice.to_string(), std::nullopt);
  EventLog events(*h.events);
  udp::socket device(h.io, udp::endpoint(kDevice, 0));
  const auto datagram = [&](std::uint16_t seq) {
    MonitoringFields f;
    f.seq = seq;
    device.send_to(asio::buffer(monitoring_datagram(f)), target);
  };
  const auto taken = [&] {
    std::vector<std::uint16_t> seqs;
    for (const auto& m : events.take()) seqs.push_back(*as<state::DeviceOnline>(m).device.last_seq);
    return seqs;
  };
  EXPECT_EQ(h.clock->sleepers(), 0u);

  datagram(1);
  h.drain();
  EXPECT_EQ(taken(), (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(h.clock->sleepers(), 1u);

  datagram(2);
  datagram(3);
  h.drain();
  h.tick(poller::kReceptionTick - milliseconds(1));
  EXPECT_TRUE(taken().empty());
  h.tick(milliseconds(1));
  EXPECT_EQ(taken(), (std::vector<std::uint16_t>{2, 3}));
  EXPECT_EQ(h.clock->sleepers(), 1u);

  h.tick(poller::kReceptionTick);
  EXPECT_EQ(h.clock->sleepers(), 0u);
  datagram(4);
  h.drain();
  EXPECT_EQ(taken(), (std::vector<std::uint16_t>{4}));
}

TEST_F(ReceiverTest, RepeatedSequenceNumberIsDroppedSilently) {
  h.register_device(kDevice.to_string(), std::nullopt);
  EventLog events(*h.events);
  log::ScopedCapture capture("trace");
  MonitoringFields f;
  f.seq = 5000;
  send(monitoring_datagram(f));
  f.pdb[2] = 1024;  // a late copy must not overwrite anything
  send(monitoring_datagram(f));

  EXPECT_EQ(events.take().size(), 1u);
  EXPECT_EQ(h.state->get_device(kDevice.to_string())->channels[2].pdb, 0);
  EXPECT_EQ(capture.with_message("RX: MONITORING").size(), 1u);
  EXPECT_TRUE(capture.with_message("RX: non-monitoring / malformed packet, ignored").empty());
  EXPECT_EQ(protocol::take_sequence_window().duplicates, 1u);

  // rx_total counted both.
  f.seq = 5001;
  send(monitoring_datagram(f));
  const auto traced = capture.with_message("RX: MONITORING");
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[1].field("rx_total"), "3");
  EXPECT_EQ(traced[1].field("seq"), "5001");
}

// Datagrams from the device's own address with numbers of someone else's, as any host of the LAN
// can send them, between the device's own at 50 a second for 3 s: every one of the device's
// datagrams reaches its record, and no jump counts as lost.
TEST_F(ReceiverTest, DatagramsInADevicesNameNeitherSilenceItNorCountAsLost) {
  struct Case {
    const char* what;
    const char* address;
    int every;  // one of the others' after every this many of the device's
    std::uint16_t (*number)(int own_index, int spoof_index);
  };
  const Case cases[] = {
      {"one far ahead every 0.9 s", "127.0.0.11", 45,
       [](int i, int) { return static_cast<std::uint16_t>(20000 + i + 1500); }},
      {"ten a second, far ahead and like a restart by turns", "127.0.0.12", 5,
       [](int i, int k) { return static_cast<std::uint16_t>(k % 2 ? 20000 + i + 32000 : k); }},
      {"ten a second, counting up one by one", "127.0.0.13", 5,
       [](int, int k) { return static_cast<std::uint16_t>(40000 + k); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto address = asio::ip::make_address_v4(c.address);
    h.register_device(c.address, std::nullopt);
    EventLog events(*h.events);
    udp::socket device(h.io, udp::endpoint(address, 0));
    udp::socket spoofer(h.io, udp::endpoint(address, 0));
    MonitoringFields f;
    constexpr int kOwn = 150;
    int spoofed = 0;
    for (int i = 0; i < kOwn; ++i) {
      f.seq = static_cast<std::uint16_t>(20000 + i);
      f.pdb[0] = 256;
      device.send_to(asio::buffer(monitoring_datagram(f)), target);
      h.drain();
      if (i % c.every == c.every - 1) {
        f.seq = c.number(i, spoofed++);
        f.pdb[0] = -256;
        spoofer.send_to(asio::buffer(monitoring_datagram(f)), target);
        h.drain();
      }
      h.tick(std::chrono::milliseconds(20));
    }
    int own_shown = 0;
    for (const auto& m : events.take()) {
      const auto& shown = as<state::DeviceOnline>(m).device;
      if (shown.monitoring && shown.monitoring->pdb[0] == 256) ++own_shown;
    }
    EXPECT_EQ(own_shown, kOwn);
    EXPECT_EQ(h.state->get_device(c.address)->packets_lost, 0u);
  }
}

TEST_F(ReceiverTest, MalformedDatagramsAreTracedWithTheirFirstBytes) {
  h.register_device(kDevice.to_string(), std::nullopt);
  Bytes ten = {0x03, 0x01, 0x02, 0x0a, 0xff, 0x00, 0x10, 0x20, 0x7f, 0x80};
  Bytes long_control(200, 0xab);
  long_control[0] = 0x02;
  struct Case {
    Bytes bytes;
    const char* decoder_message;
    const char* len;
    const char* raw_hex;
  };
  const Case cases[] = {
      {ten, "Packet too short for MONITORING", "10", "03 01 02 0a ff 00 10 20 7f 80"},
      {long_control, "Not a MONITORING packet", "200", "02 ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
      {Bytes{}, "Packet too short for MONITORING", "0", ""},
  };
  EventLog events(*h.events);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    log::ScopedCapture capture("trace");
    send(c.bytes);
    const auto logged = capture.events();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].message, c.decoder_message);
    EXPECT_EQ(logged[1].message, "RX: non-monitoring / malformed packet, ignored");
    EXPECT_EQ(logged[1].level, log::Level::Trace);
    EXPECT_EQ(logged[1].target, "vl_zaderivezu::network::device_poller");
    EXPECT_EQ(logged[1].field("src"), "127.0.0.5:" + std::to_string(last_sender_port));
    EXPECT_EQ(logged[1].field("len"), c.len);
    EXPECT_EQ(logged[1].field("raw_hex"), c.raw_hex);
  }
  EXPECT_TRUE(events.take().empty());
  EXPECT_FALSE(h.state->get_device(kDevice.to_string())->monitoring);
}

TEST_F(ReceiverTest, UnknownSenderIsLoggedAndCreatesNoDevice) {
  h.register_device(kDevice.to_string(), std::nullopt);
  EventLog events(*h.events);
  log::ScopedCapture capture("vl_zaderivezu=debug");
  send(monitoring_datagram({}), kStranger);

  const auto logged = capture.with_message("RX: MONITORING from unknown source IP — no mDNS discovery yet");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Debug);
  EXPECT_EQ(logged[0].field("src"), "127.0.0.9:" + std::to_string(last_sender_port));
  EXPECT_FALSE(h.state->get_device(kStranger.to_string()));
  EXPECT_EQ(h.state->list_devices().size(), 1u);
  EXPECT_TRUE(events.take().empty());
}

// An undiscovered device, or anyone else, may stream at any rate: a source gets a small budget of
// lines, and the next line says how many it held back. Another source has a budget of its own.
TEST_F(ReceiverTest, UnknownSourcesAreLoggedWithinABudgetPerAddress) {
  log::ScopedCapture capture("vl_zaderivezu=debug");
  const auto started = std::chrono::steady_clock::now();
  MonitoringFields f;
  for (int i = 0; i < 30; ++i) {
    f.seq = static_cast<std::uint16_t>(100 + i);
    send(monitoring_datagram(f), kStranger);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  const auto message = "RX: MONITORING from unknown source IP \u2014 no mDNS discovery yet";
  const auto from_stranger = capture.with_message(message);
  EXPECT_GE(from_stranger.size(), 10u);
  EXPECT_LE(from_stranger.size(), 10u + static_cast<std::size_t>(seconds.count()));

  send(monitoring_datagram(f), asio::ip::make_address_v4("127.0.0.10"));
  const auto all = capture.with_message(message);
  ASSERT_EQ(all.size(), from_stranger.size() + 1);
  EXPECT_EQ(all.back().field("src"), "127.0.0.10:" + std::to_string(last_sender_port));
  std::size_t counted = 0;
  for (const auto& e : all) counted += std::stoul(e.field("suppressed").value_or("0"));
  EXPECT_EQ(counted, 30 - from_stranger.size());
}

TEST_F(ReceiverTest, CancellationEndsTheWaitAtOnceWithoutALogLine) {
  log::ScopedCapture capture("trace");
  cancel.cancel();
  h.drain();
  EXPECT_TRUE(h.run(task->join()) == std::nullopt);
  EXPECT_TRUE(capture.events().empty());
}

TEST_F(ReceiverTest, ReceiveErrorIsLoggedAndPausesHalfASecond) {
  h.register_device(kDevice.to_string(), std::nullopt);
  log::ScopedCapture capture("trace");
  // A connected UDP socket learns of a port that nobody listens on from the ICMP answer, and its
  // next receive reports it. This receiver gets such a socket of its own.
  udp::endpoint nobody;
  {
    udp::socket probe(h.io, udp::endpoint(kDevice, 0));
    nobody = probe.local_endpoint();
  }
  auto connected = std::make_shared<udp::socket>(h.io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  connected->connect(nobody);
  const udp::endpoint connected_at = connected->local_endpoint();
  connected->send(asio::buffer(Bytes{1}));
  util::CancellationToken stop;
  auto other = util::JoinableTask::spawn(
      h.io.get_executor(), poller::run_monitoring_receiver(
                               h.state, std::make_shared<poller::ReceptionHorizon>(connected->release()), stop, h.services));
  h.drain();

  const auto errors = capture.with_message("multicast recv_from error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, log::Level::Error);
  EXPECT_FALSE(errors[0].field("error")->empty());

  // The connected socket now takes datagrams from that port only.
  udp::socket device(h.io, nobody);
  device.send_to(asio::buffer(monitoring_datagram({})), connected_at);
  h.tick(std::chrono::milliseconds(499));
  EXPECT_TRUE(capture.with_message("RX: MONITORING").empty());
  h.tick(std::chrono::milliseconds(1));
  const auto traced = capture.with_message("RX: MONITORING");
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0].field("rx_total"), "1");
  stop.cancel();
  h.drain();
}

}  // namespace
}  // namespace vlz::test
