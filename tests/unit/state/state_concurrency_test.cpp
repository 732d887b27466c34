// Many tasks on many threads against one state: MONITORING updates, client edits, interface
// switches, channel names and subscribers. ThreadSanitizer runs this too.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "config/config_file.hpp"
#include "state/app_state.hpp"
#include "state/coalesced_saves.hpp"
#include "state/registry.hpp"
#include "support/sample_devices.hpp"
#include "wire/event_channel.hpp"

namespace vlz::test {
namespace {

class NullSender final : public state::ControlSender {
 public:
  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint, protocol::ControlPacket,
                                        asio::ip::address_v4) override {
    ++sent;
    co_return std::error_code{};
  }
  std::atomic<std::uint64_t> sent{0};
};

// Reads every event the receiver holds and keeps, per device address, whether the last one was
// DeviceOnline (true) or DeviceOffline (false). A receiver that lagged fails the test.
void take_last_online(util::Broadcast<wire::SharedEvent>::Receiver& rx, std::map<std::string, bool>& last_online) {
  while (true) {
    auto r = rx.try_recv();
    ASSERT_FALSE(std::holds_alternative<util::Lagged>(r));
    auto* event = std::get_if<wire::SharedEvent>(&r);
    if (!event) break;
    if (auto* on = std::get_if<state::DeviceOnline>(&(*event)->message())) last_online[on->device.address] = true;
    if (auto* off = std::get_if<state::DeviceOffline>(&(*event)->message())) last_online[off->address] = false;
  }
}

TEST(StateConcurrency, TasksOnManyThreadsKeepTheStateConsistent) {
  // Declared first: the state's CONTROL output keeps a strand of it.
  asio::io_context io;
  auto sender = std::make_shared<NullSender>();
  state::StateServices services;
  services.runtime = io.get_executor();
  services.clock = std::make_shared<util::SteadyClock>();
  services.control = sender;
  services.list_interfaces = [] {
    return std::vector<net::InterfaceRecord>{{"eth0", "10.0.0.1", std::nullopt, true, false},
                                             {"eth1", "10.0.1.1", std::nullopt, true, false}};
  };
  std::mutex saved_mutex;
  int saves = 0;
  std::optional<config::AppConfig> last_saved;
  services.save_config = [&](std::string_view text) {
    std::lock_guard lock(saved_mutex);
    ++saves;
    auto saved = config::parse_config(text);
    EXPECT_TRUE(saved);
    if (saved) last_saved = std::move(*saved);
    return true;
  };
  services.blocking = io.get_executor();
  auto events = std::make_shared<wire::EventChannel>();
  auto state = state::AppState::create(std::move(services), events);
  ASSERT_TRUE(state->switch_interface("eth0").ok());

  constexpr int kRounds = 300;
  std::atomic<int> running{0};
  auto spawn = [&](auto body) {
    ++running;
    auto task = [&, body]() -> asio::awaitable<void> {
      co_await body();
      --running;
    };
    asio::co_spawn(io, std::move(task), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
  };

  // Discovery and MONITORING for four devices.
  spawn([&]() -> asio::awaitable<void> {
    for (int i = 0; i < kRounds; ++i) {
      for (int d = 0; d < 4; ++d) {
        const auto address = "10.0.0." + std::to_string(10 + d);
        co_await state->upsert_device(discovered_device(address, "MK8-00000" + std::to_string(d)),
                                      state::UpsertOrigin::discovery(state->interface_generation()));
        protocol::MonitoringDatagram datagram{static_cast<std::uint16_t>(i + 1), {}};
        for (std::uint8_t c = 0; c < 8; ++c) datagram.record.incfg[c].link_id = c;
        datagram.record.incfg[1].link_id = 0;  // channel 1 follows channel 0
        datagram.record.pot[1] = {-128, 127};
        datagram.record.pdb[0] = static_cast<std::int16_t>(i * 16);
        (void)state->apply_monitoring(address, datagram, {util::utc_now(), util::SteadyClock().now()});
      }
    }
  });
  // Two clients editing.
  for (int c = 0; c < 2; ++c) {
    spawn([&, c]() -> asio::awaitable<void> {
      for (int i = 0; i < kRounds; ++i) {
        const std::string address = "10.0.0." + std::to_string(10 + (i + c) % 4);
        state::ChannelState wanted;
        wanted.incfg.link_id = static_cast<std::uint8_t>(i % 8);
        wanted.pdb = static_cast<std::int16_t>(i * 8);
        (void)co_await state->set_channel(address, static_cast<std::uint64_t>(i % 8), wanted);
        (void)co_await state->set_led(address, static_cast<std::uint8_t>(i % 120));
        (void)co_await state->set_mref(address, static_cast<std::uint8_t>(i % 3), static_cast<std::int16_t>(-i));
        (void)co_await state->set_pot_range(address, i % 8, static_cast<std::int8_t>(i % 70), 10);
      }
    });
  }
  // Subscribers that read everything, with lag allowed, until the three tasks above have ended and
  // what they left in the channel is read: however the threads interleave, each reads the newest
  // events at least.
  constexpr int kProducers = 3;
  constexpr int kSubscribers = 4;
  std::atomic<std::uint64_t> seen{0};
  for (int s = 0; s < kSubscribers; ++s) {
    auto rx = std::make_shared<util::Broadcast<wire::SharedEvent>::Receiver>(events->subscribe());
    spawn([&, rx]() -> asio::awaitable<void> {
      while (true) {
        const bool producing = running > kSubscribers;
        auto r = rx->try_recv();
        if (auto* e = std::get_if<wire::SharedEvent>(&r)) {
          EXPECT_FALSE((*e)->json().empty());
          ++seen;
        } else if (std::holds_alternative<util::Lagged>(r)) {
          continue;
        } else if (!producing) {
          break;
        } else {
          asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::microseconds(50));
          co_await pause.async_wait(asio::use_awaitable);
        }
      }
    });
  }
  ASSERT_EQ(running, kProducers + kSubscribers);

  std::vector<std::thread> workers;
  // Until the plain thread below is done: its saves are written on the workers.
  auto plain_thread_at_work = asio::make_work_guard(io);
  for (int t = 0; t < 4; ++t) workers.emplace_back([&] { io.run(); });
  // Interface switches and channel names from plain threads, as IPC and the set-up hook do.
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(state->switch_interface(i % 2 ? "eth0" : "eth1").ok());
      ASSERT_TRUE(state->set_channel_name("MK8-000001", static_cast<std::uint64_t>(i % 4), std::string(1, 'n').append(std::to_string(i))));
      (void)state->take_snapshot();
      (void)state->list_devices();
    }
  });
  other.join();
  plain_thread_at_work.reset();
  for (auto& w : workers) w.join();

  EXPECT_GT(seen.load(), 0u);
  // The 101 changes that save, coalesced: whatever the interleaving, the last write carries the
  // last state.
  EXPECT_GT(saves, 0);
  EXPECT_LE(saves, 101);
  ASSERT_TRUE(last_saved);
  EXPECT_EQ(last_saved->active_interface, state->get_active_interface());
  EXPECT_EQ(last_saved->channel_names, state->channel_names());
  for (const auto& d : state->list_devices()) EXPECT_EQ(d.channels.size(), 8u);
  const auto name = state->get_active_interface();
  const auto ip = state->get_active_interface_ip();
  ASSERT_TRUE(name && ip);
  EXPECT_EQ(ip->to_string(), *name == "eth0" ? "10.0.0.1" : "10.0.1.1");
}

TEST(StateConcurrency, ClientsSeeRegistryChangesInTheRegistrysOrder) {
  // MONITORING updates race interface switches; whatever the interleaving, the last event a
  // client gets about a device must agree with whether the registry still holds it.
  for (int round = 0; round < 20; ++round) {
    state::StateServices services;
    services.clock = std::make_shared<util::SteadyClock>();
    services.control = std::make_shared<NullSender>();
    services.list_interfaces = [] {
      return std::vector<net::InterfaceRecord>{{"eth0", "10.0.0.1", std::nullopt, true, false}};
    };
    auto events = std::make_shared<wire::EventChannel>();
    auto state = state::AppState::create(std::move(services), events);
    auto rx = events->subscribe();
    asio::io_context io;
    for (int d = 0; d < 4; ++d) {
      auto record = discovered_device("10.0.0." + std::to_string(10 + d), "MK8-00000" + std::to_string(d));
      auto task = [state, record]() mutable -> asio::awaitable<void> {
        co_await state->upsert_device(record, state::UpsertOrigin::discovery(0));
        for (std::uint16_t seq = 1; seq <= 30; ++seq) {
          (void)state->apply_monitoring(record.address, {seq, {}}, {util::utc_now(), util::SteadyClock().now()});
        }
      };
      asio::co_spawn(io, std::move(task), [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
    }
    std::thread worker_a([&] { io.run(); });
    std::thread worker_b([&] { io.run(); });
    ASSERT_TRUE(state->switch_interface("eth0").ok());
    worker_a.join();
    worker_b.join();

    std::map<std::string, bool> last_online;
    ASSERT_NO_FATAL_FAILURE(take_last_online(rx, last_online));
    for (const auto& [address, online] : last_online) {
      EXPECT_EQ(online, state->get_device(address).has_value()) << address << " in round " << round;
    }
  }
}

TEST(StateConcurrency, MonitoringUnderSwitchesAndRemovalsLeavesNoGhost) {
  // Datagrams merged straight into the registry race an interface switch, a removal and a
  // rediscovery; whatever the interleaving, the last event a client gets about a device must agree
  // with whether the registry still holds it, and no datagram may bring a device back.
  const auto device_address = [](int d) { return "10.0.0." + std::to_string(10 + d); };
  for (int round = 0; round < 20; ++round) {
    wire::EventChannel events;
    state::Registry registry(events);
    auto rx = events.subscribe();
    for (int d = 0; d < 4; ++d) {
      registry.upsert(discovered_device(device_address(d), "MK8-00000" + std::to_string(d)),
                      state::UpsertOrigin::discovery(0));
    }
    const auto stream = [&](int first) {
      protocol::MonitoringDatagram datagram;
      for (std::uint16_t seq = 1; seq <= 30; ++seq) {
        datagram.seq = seq;
        datagram.record.pdb[0] = static_cast<std::int16_t>(seq * 256);
        for (int d = first; d < first + 2; ++d) (void)registry.apply_monitoring(device_address(d), datagram, {});
      }
    };
    std::thread devices_a(stream, 0);
    std::thread devices_b(stream, 2);
    (void)registry.clear();
    registry.upsert(discovered_device(device_address(0), "MK8-000000"), state::UpsertOrigin::discovery(1));
    registry.remove(device_address(2));
    devices_a.join();
    devices_b.join();

    std::map<std::string, bool> last_online;
    ASSERT_NO_FATAL_FAILURE(take_last_online(rx, last_online));
    for (const auto& [address, online] : last_online) {
      EXPECT_EQ(online, registry.get(address).has_value()) << address << " in round " << round;
    }
    const auto held = registry.list();  // only the rediscovered device: datagrams never bring one back
    ASSERT_EQ(held.size(), 1u) << "in round " << round;
    EXPECT_EQ(held[0].address, device_address(0));
  }
}

// The exit's write: it waits for the write under way on the writer's thread, then writes the
// change that came during it itself, on its own thread; nothing is written after it.
TEST(StateConcurrency, TheFinalSaveWaitsForTheWriteUnderWayAndWritesWhatCameDuringIt) {
  asio::io_context io;
  auto working = asio::make_work_guard(io);
  std::thread writer_thread([&] { io.run(); });
  std::promise<void> first_write_started;
  std::promise<void> release_first_write;
  std::shared_future<void> released = release_first_write.get_future().share();
  std::atomic<int> changes{0};
  std::mutex mutex;
  std::vector<std::pair<std::string, std::thread::id>> writes;
  auto saves = state::CoalescedSaves::create(
      io.get_executor(), std::make_shared<util::SteadyClock>(), [&] { return std::to_string(changes.load()); },
      [&](std::string_view text) {
        bool first = false;
        {
          std::lock_guard lock(mutex);
          first = writes.empty();
          writes.emplace_back(text, std::this_thread::get_id());
        }
        if (first) {
          first_write_started.set_value();
          released.wait();
        }
        return true;
      });

  ++changes;
  saves->changed();
  first_write_started.get_future().wait();
  ++changes;
  saves->changed();
  std::thread::id finishing_thread;
  auto finished = std::async(std::launch::async, [&] {
    finishing_thread = std::this_thread::get_id();
    return saves->finish();
  });
  EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the final save did not wait for the write under way";
  release_first_write.set_value();
  EXPECT_EQ(finished.get(), state::CoalescedSaves::Final::Written);
  ++changes;
  saves->changed();

  const auto writer_id = writer_thread.get_id();
  working.reset();
  writer_thread.join();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], std::make_pair(std::string("1"), writer_id));
  EXPECT_EQ(writes[1], std::make_pair(std::string("2"), finishing_thread));
}

}  // namespace
}  // namespace vlz::test
