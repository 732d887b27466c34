// The poller on a multi-threaded runtime with the real clock and its own reception thread:
// interface switches while datagrams flow. Every switch must release the old socket, and the
// generation left running must receive.
// ThreadSanitizer runs this too.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "monitoring_datagram.hpp"
#include "poller/device_poller.hpp"
#include "util/hot_thread.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::test {
namespace {

bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(PollerConcurrency, SwitchesWhileDatagramsFlowLeaveOneLiveGeneration) {
  state::StateServices state_services;
  state_services.clock = std::make_shared<util::SteadyClock>();
  state_services.control = nullptr;
  state_services.list_interfaces = [] {
    return std::vector<net::InterfaceRecord>{iface("eth0", "10.0.0.1"), iface("eth1", "10.0.1.1")};
  };
  state_services.save_config = [](std::string_view) {};
  auto state = state::AppState::create(std::move(state_services));

  // Reception on a thread of its own, as in the program; it outlives the runtime below.
  auto reception = std::make_shared<util::HotThread>();
  std::mutex mutex;
  std::vector<unsigned short> ports;  // of every stand-in socket, in order
  poller::PollerServices services;
  services.clock = std::make_shared<util::SteadyClock>();
  services.wall_clock = util::utc_now;
  services.reception = [reception] { return asio::any_io_executor(reception->executor()); };
  services.open_rx_socket = [&](const asio::any_io_executor& executor, const std::string&,
                                asio::ip::address_v4) -> Result<asio::ip::udp::socket> {
    asio::ip::udp::socket socket(executor, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    std::lock_guard lock(mutex);
    ports.push_back(socket.local_endpoint().port());
    return socket;
  };
  const auto latest_port = [&] {
    std::lock_guard lock(mutex);
    return ports.empty() ? static_cast<unsigned short>(0) : ports.back();
  };
  const auto generations = [&] {
    std::lock_guard lock(mutex);
    return ports.size();
  };

  asio::io_context io;
  auto guard = asio::make_work_guard(io);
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

  // Every socket but the newest was closed: its port can be bound again.
  std::lock_guard lock(mutex);
  ASSERT_EQ(ports.size(), 6u);
  for (std::size_t i = 0; i + 1 < ports.size(); ++i) {
    asio::io_context probe_io;
    asio::ip::udp::socket probe(probe_io);
    probe.open(asio::ip::udp::v4());
    boost::system::error_code ec;
    probe.bind(asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), ports[i]), ec);
    EXPECT_FALSE(ec) << "generation " << i << " still holds port " << ports[i];
  }
}

}  // namespace
}  // namespace vlz::test
