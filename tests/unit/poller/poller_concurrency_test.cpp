// The poller on a multi-threaded runtime with the real clock and its own reception thread:
// interface switches while datagrams flow, and datagrams that move link masters. Every switch must
// release the old socket, the generation left running must receive, and the CONTROL that
// datagrams cause must be sent by the runtime, never by the reception thread.
// ThreadSanitizer runs this too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "monitoring_datagram.hpp"
#include "poller/device_poller.hpp"
#include "util/hot_thread.hpp"
#include "unit/state/state_harness.hpp"
#include "wire/event_channel.hpp"

namespace vlz::test {
namespace {

bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Stand-ins for the RX socket on 127.0.0.1, with the port of each one made. Thread-safe.
class LoopbackSockets {
 public:
  poller::RxSocketFactory factory() {
    return [this](const asio::any_io_executor& executor, const std::string&,
                  asio::ip::address_v4) -> Result<asio::ip::udp::socket> {
      asio::ip::udp::socket socket(executor, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
      std::lock_guard lock(mutex_);
      ports_.push_back(socket.local_endpoint().port());
      return socket;
    };
  }
  // In the order they were made.
  std::vector<unsigned short> ports() const {
    std::lock_guard lock(mutex_);
    return ports_;
  }
  unsigned short latest_port() const {
    std::lock_guard lock(mutex_);
    return ports_.empty() ? static_cast<unsigned short>(0) : ports_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<unsigned short> ports_;
};

// The real clocks, `sockets` and reception on `reception`'s thread, as in the program.
poller::PollerServices poller_services(std::shared_ptr<util::HotThread> reception, LoopbackSockets& sockets) {
  poller::PollerServices services;
  services.clock = std::make_shared<util::SteadyClock>();
  services.wall_clock = util::utc_now;
  services.reception = [reception] { return asio::any_io_executor(reception->executor()); };
  services.open_rx_socket = sockets.factory();
  return services;
}

TEST(PollerConcurrency, SwitchesWhileDatagramsFlowLeaveOneLiveGeneration) {
  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  state::StateServices state_services;
  state_services.clock = std::make_shared<util::SteadyClock>();
  state_services.control = nullptr;
  state_services.list_interfaces = [] {
    return std::vector<net::InterfaceRecord>{iface("eth0", "10.0.0.1"), iface("eth1", "10.0.1.1")};
  };
  auto state = state::AppState::create(std::move(state_services), std::make_shared<wire::EventChannel>());

  // Reception on a thread of its own, as in the program; it outlives the runtime below.
  auto reception = std::make_shared<util::HotThread>();
  LoopbackSockets sockets;
  const auto services = poller_services(reception, sockets);
  const auto latest_port = [&] { return sockets.latest_port(); };
  const auto generations = [&] { return sockets.ports().size(); };

  ASSERT_TRUE(state->switch_interface("eth0").ok());
  asio::co_spawn(io, poller::supervise_device_poller(state, services), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back([&] { io.run(); });
  ASSERT_TRUE(wait_for([&] { return generations() == 1; }));

  // A device that sends to whichever socket is newest, as fast as it can.
  std::atomic<bool> sending{true};
  std::thread sender_thread([&] {
    asio::io_context own;
    asio::ip::udp::socket sender(own, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.5"), 0));
    MonitoringFields f;
    while (sending) {
      ++f.seq;
      if (const auto port = latest_port()) {
        boost::system::error_code ignored;
        sender.send_to(asio::buffer(monitoring_datagram(f)),
                       asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), 0, ignored);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  const auto register_device = [&] {
    const state::DeviceRecord d = discovered_device("127.0.0.5");
    auto done = asio::co_spawn(
        io, state->upsert_device(d, state::UpsertOrigin::discovery(state->interface_generation())), asio::use_future);
    done.get();
  };
  for (const char* name : {"eth1", "eth0", "eth1", "eth1", "eth0"}) {
    const auto before = generations();
    ASSERT_TRUE(state->switch_interface(name).ok());
    ASSERT_TRUE(wait_for([&] { return generations() > before; }));
  }
  register_device();
  const bool received = wait_for([&] {
    const auto device = state->get_device("127.0.0.5");
    return device && device->online;
  });

  sending = false;
  sender_thread.join();
  io.stop();
  for (auto& worker : workers) worker.join();
  EXPECT_TRUE(received);

  // Every socket but the newest was closed: its port can be bound again. The watch may have
  // asked for one rebuild too, if it looked before the registered device's first datagram.
  const auto ports = sockets.ports();
  ASSERT_GE(ports.size(), 6u);
  ASSERT_LE(ports.size(), 7u);
  for (std::size_t i = 0; i + 1 < ports.size(); ++i) {
    asio::io_context probe_io;
    asio::ip::udp::socket probe(probe_io);
    probe.open(asio::ip::udp::v4());
    boost::system::error_code ec;
    probe.bind(asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), ports[i]), ec);
    EXPECT_FALSE(ec) << "generation " << i << " still holds port " << ports[i];
  }
}

// Records every CONTROL packet with the thread that sent it. Thread-safe.
class ThreadRecordingSender final : public state::ControlSender {
 public:
  struct Sent {
    std::thread::id thread;
    protocol::ControlPacket packet;
  };

  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint, protocol::ControlPacket packet,
                                        asio::ip::address_v4) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::this_thread::get_id(), packet});
    co_return std::error_code{};
  }
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

TEST(PollerConcurrency, ControlThatDatagramsCauseIsSentByTheRuntimeInTheirOrder) {
  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  auto sender = std::make_shared<ThreadRecordingSender>();
  state::StateServices state_services;
  state_services.runtime = io.get_executor();
  state_services.clock = std::make_shared<util::SteadyClock>();
  state_services.control = sender;
  state_services.list_interfaces = [] { return std::vector<net::InterfaceRecord>{iface("eth0", "10.0.0.1")}; };
  auto channel = std::make_shared<wire::EventChannel>();
  auto state = state::AppState::create(std::move(state_services), channel);
  auto events = channel->subscribe();

  auto reception = std::make_shared<util::HotThread>();
  std::promise<std::thread::id> reception_id;
  asio::post(reception->executor(), [&] { reception_id.set_value(std::this_thread::get_id()); });
  LoopbackSockets sockets;
  ASSERT_TRUE(state->switch_interface("eth0").ok());
  asio::co_spawn(io, poller::supervise_device_poller(state, poller_services(reception, sockets)),
                 [](std::exception_ptr e) {
                   if (e) std::rethrow_exception(e);
                 });
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i) workers.emplace_back([&] { io.run(); });
  std::set<std::thread::id> runtime_ids;
  for (const auto& worker : workers) runtime_ids.insert(worker.get_id());
  ASSERT_TRUE(wait_for([&] { return sockets.latest_port() != 0; }));
  auto registered = asio::co_spawn(
      io, state->upsert_device(discovered_device("127.0.0.5"), state::UpsertOrigin::discovery(state->interface_generation())),
      asio::use_future);
  registered.get();

  // Channel 3 follows channel 0, whose gain the device moves up one step a datagram. Datagrams
  // that a socket rebuild loses only skip steps; the last one is sent until it has arrived.
  std::vector<std::int16_t> follower_updates;
  const auto read_events = [&] {
    for (;;) {
      auto r = events.try_recv();
      ASSERT_FALSE(std::holds_alternative<util::Lagged>(r));
      const auto* event = std::get_if<wire::SharedEvent>(&r);
      if (!event) return;
      const auto* update = std::get_if<state::ChannelUpdate>(&(*event)->message());
      if (update && update->channel == 3) follower_updates.push_back(update->state.pdb);
    }
  };
  asio::io_context own;
  asio::ip::udp::socket device(own, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.5"), 0));
  MonitoringFields f;
  for (std::uint16_t i = 0; i < 8; ++i) f.incfg[i] = static_cast<std::uint16_t>(i << 8);
  f.incfg[3] = 0;
  f.pot_min[3] = -128;
  f.pot_max[3] = 127;
  constexpr std::int16_t kSteps = 40;
  const auto send_step = [&](std::int16_t step) {
    ++f.seq;
    f.pdb[0] = static_cast<std::int16_t>(step * 256);
    boost::system::error_code ignored;
    device.send_to(asio::buffer(monitoring_datagram(f)),
                   asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), sockets.latest_port()), 0, ignored);
  };
  for (std::int16_t step = 1; step <= kSteps; ++step) {
    send_step(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    read_events();
  }
  const std::int16_t last = kSteps * 256;
  const bool followed = wait_for([&] {
    read_events();
    if (!follower_updates.empty() && follower_updates.back() == last) return true;
    send_step(kSteps);
    return false;
  });
  const bool sent_last = wait_for([&] {
    const auto sent = sender->sent();
    return !sent.empty() && sent.back().packet == protocol::encode_control_pdb(3, last);
  });
  read_events();
  io.stop();
  for (auto& worker : workers) worker.join();
  ASSERT_TRUE(followed);
  ASSERT_TRUE(sent_last);

  const auto reception_thread = reception_id.get_future().get();
  std::int16_t previous_gain = 0;
  for (const auto& [thread, packet] : sender->sent()) {
    EXPECT_NE(thread, reception_thread) << "a CONTROL packet was sent on the reception thread";
    EXPECT_TRUE(runtime_ids.contains(thread)) << "a CONTROL packet was sent outside the runtime";
    ASSERT_EQ(packet[2], 3) << "only the follower's gain is sent";
    const auto gain = static_cast<std::int16_t>(packet[3] << 8 | packet[4]);
    EXPECT_GT(gain, previous_gain) << "gain packets out of the datagrams' order";
    previous_gain = gain;
  }
  ASSERT_FALSE(follower_updates.empty());
  EXPECT_EQ(follower_updates.back(), last);
  EXPECT_TRUE(std::is_sorted(follower_updates.begin(), follower_updates.end()) &&
              std::adjacent_find(follower_updates.begin(), follower_updates.end()) == follower_updates.end())
      << "the follower moved out of its master's datagram order";
}

}  // namespace
}  // namespace vlz::test
