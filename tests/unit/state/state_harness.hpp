#pragma once
// An AppState wired to fakes: a manual clock, a packet sink that records every CONTROL datagram
// with the clock's time, a fixed interface list and a recorder of configuration saves. Coroutines,
// the CONTROL output's and the configuration writes among them, run on a single-threaded
// io_context that the test polls, so every step is deterministic.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "state/app_state.hpp"
#include "wire/event_channel.hpp"
#include "support/manual_clock.hpp"
#include "support/sample_devices.hpp"

namespace vlz::test {

struct SentPacket {
  std::chrono::milliseconds at;  // since the harness started
  asio::ip::udp::endpoint target;
  protocol::ControlPacket bytes;
  asio::ip::address_v4 local_ip;
};

class RecordingSender final : public state::ControlSender {
 public:
  explicit RecordingSender(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)), start_(clock_->now()) {}

  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint target, protocol::ControlPacket packet,
                                        asio::ip::address_v4 local_ip) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - start_), target, packet,
                     local_ip});
    co_return fail_with_;
  }

  std::vector<SentPacket> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }
  std::error_code fail_with_;

 private:
  std::shared_ptr<ManualClock> clock_;
  ManualClock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<SentPacket> sent_;
};

inline net::InterfaceRecord iface(std::string name, std::optional<std::string> ip) {
  return net::InterfaceRecord{std::move(name), std::move(ip), "00:11:22:33:44:55", true, false};
}

class StateHarness {
 public:
  StateHarness() {
    state::StateServices services;
    services.runtime = io.get_executor();
    services.clock = clock;
    services.control = sender;
    services.list_interfaces = [this] {
      std::lock_guard lock(mutex_);
      return interfaces;
    };
    services.save_config = [this](std::string_view text) {
      std::lock_guard lock(mutex_);
      auto saved = config::parse_config(text);
      EXPECT_TRUE(saved) << "a save that start-up could not read";
      saves.push_back(saved ? std::move(*saved) : config::AppConfig{});
      saved_text = text;
      on_save();
      return save_works;
    };
    services.blocking = io.get_executor();
    state = state::AppState::create(std::move(services), events);
  }
  // Sleeping flush tasks hold the state, which holds the clock that holds them.
  ~StateHarness() { clock->drop_sleepers(); }

  // Runs a coroutine to its end, waking sleepers only when the test advances the clock.
  template <class T>
  T run(asio::awaitable<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
      error = e;
      result = std::move(value);
    });
    drain();
    if (error) std::rethrow_exception(error);
    EXPECT_TRUE(result.has_value()) << "the coroutine is still suspended";
    return std::move(*result);
  }
  void run(asio::awaitable<void> task) {
    bool done = false;
    std::exception_ptr error;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) {
      error = e;
      done = true;
    });
    drain();
    if (error) std::rethrow_exception(error);
    EXPECT_TRUE(done) << "the coroutine is still suspended";
  }

  // Moves the clock and runs whatever woke up.
  void advance(std::chrono::milliseconds d) {
    clock->advance(d);
    drain();
  }

  void drain() {
    io.restart();
    io.poll();
  }

  // Lets the coalesced saves write whatever is due, however long they wait between writes.
  void settle_saves() {
    drain();
    advance(state::kSaveSpacing);
  }

  // Selects an interface with an address so CONTROL sends have a source.
  void select(const std::string& name = "eth0", const std::string& ip = "10.0.0.1") {
    {
      std::lock_guard lock(mutex_);
      interfaces = {iface(name, ip)};
    }
    ASSERT_TRUE(state->switch_interface(name).ok());
  }

  // A registered eight-channel device, with a MONITORING record unless `heard` is false.
  state::DeviceRecord add_device(const std::string& address = "10.0.0.5", bool heard = true,
                                 const std::string& label = "MK8-0A1B2C") {
    run(state->upsert_device(discovered_unlinked_device(address, label),
                             state::UpsertOrigin::discovery(state->interface_generation())));
    if (heard) {
      protocol::MonitoringRecord report;
      report.mref = {-4608, -1536, 12288};
      for (std::size_t i = 0; i < 8; ++i) {
        report.incfg[i].link_id = static_cast<std::uint8_t>(i);
        report.pot[i] = {-128, 127};  // wide enough for every gain the tests set
      }
      hear(address, report);
    }
    return *state->get_device(address);
  }

  // A MONITORING datagram from `address` as the receiver hands it in, heard now on both clocks;
  // then whatever it handed to the CONTROL output runs. False when no device is registered there.
  bool hear(const std::string& address, const protocol::MonitoringRecord& report) {
    const bool known = state->apply_monitoring(address, {++seq_, report}, {wall, clock->now()});
    drain();
    return known;
  }
  // What the device reported last, to change and hear again.
  protocol::MonitoringRecord report_of(const std::string& address) { return *state->get_device(address)->monitoring; }

  std::vector<SentPacket> packets() const { return sender->sent(); }

  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  json::SysTime wall = json::SysTime(std::chrono::hours(24 * 365 * 50));
  std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>(clock);
  std::vector<net::InterfaceRecord> interfaces;
  std::vector<config::AppConfig> saves;  // read back from the saved texts
  std::string saved_text;                // the last one
  std::function<void()> on_save = [] {};
  bool save_works = true;                 // what the saves report
  // What the state publishes.
  std::shared_ptr<wire::EventChannel> events = std::make_shared<wire::EventChannel>();
  std::shared_ptr<state::AppState> state;

 private:
  std::mutex mutex_;
  std::uint16_t seq_ = 0;
};

// Collects every published event; subscribe before acting.
class EventLog {
 public:
  explicit EventLog(const wire::EventChannel& events) : receiver_(events.subscribe()) {}

  std::vector<state::StateChange> take() {
    std::vector<state::StateChange> out;
    while (true) {
      auto r = receiver_.try_recv();
      if (auto* event = std::get_if<wire::SharedEvent>(&r)) {
        out.push_back((*event)->message());
        continue;
      }
      if (std::holds_alternative<util::Lagged>(r)) continue;
      break;
    }
    return out;
  }
  // The JSON texts, for order and content checks at a glance.
  std::vector<std::string> take_json() {
    std::vector<std::string> out;
    for (const auto& m : take()) out.push_back(wire::serialize_server_message(m));
    return out;
  }

 private:
  util::Broadcast<wire::SharedEvent>::Receiver receiver_;
};

template <class T>
const T& as(const state::StateChange& m) {
  return std::get<T>(m);
}

}  // namespace vlz::test
