// The CONTROL path of one set_channel edit through the device state: the registry lookup and
// change, the input-configuration packet built and handed to a sender that only counts it, and the
// ChannelUpdate published. A clock that moves 60 ms at every reading keeps the coalescing from
// holding any packet back, so every edit sends one packet. Prints nanoseconds per edit, fastest of
// five rounds; run it side by side with another build of the same source.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "state/app_state.hpp"
#include "util/clock.hpp"
#include "wire/event_channel.hpp"

namespace {

using namespace vlz;

constexpr int kEdits = 200000;
constexpr int kRounds = 5;

class CountingSender final : public state::ControlSender {
 public:
  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint, protocol::ControlPacket packet,
                                        asio::ip::address_v4) override {
    packets += packet.size() == 5;
    co_return std::error_code{};
  }
  unsigned packets = 0;
};

// Every reading lies one coalescing window and more after the last.
class LeapingClock final : public util::MonotonicClock {
 public:
  time_point now() const override { return at_ += std::chrono::milliseconds(60); }
  asio::awaitable<void> sleep_for(duration) override { co_return; }

 private:
  mutable time_point at_{};
};

void run(asio::io_context& io, asio::awaitable<void> task) {
  asio::co_spawn(io, std::move(task), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.restart();
  io.run();
}

}  // namespace

int main() {
  asio::io_context io;
  auto sender = std::make_shared<CountingSender>();
  state::StateServices services;
  services.runtime = io.get_executor();
  services.clock = std::make_shared<LeapingClock>();
  services.control = sender;
  services.save_config = [](std::string_view) { return true; };
  services.blocking = io.get_executor();
  services.list_interfaces = [] {
    net::InterfaceRecord eth0;
    eth0.name = "eth0";
    eth0.ip = "10.0.0.1";
    return std::vector<net::InterfaceRecord>{eth0};
  };
  auto app = state::AppState::create(std::move(services), std::make_shared<wire::EventChannel>());
  if (!app->switch_interface("eth0")) return 1;

  state::DeviceRecord device;
  device.address = "192.168.100.201";
  device.device_name = "MK8-0000AA";
  device.instance_name = "MK8-0000AA._veltran._udp.local.";
  device.product_id = protocol::Product::named(protocol::Product::Kind::VlMk8p);
  device.monitoring = protocol::MonitoringRecord{};
  device.channels.resize(8);
  run(io, app->upsert_device(device, state::UpsertOrigin::discovery(app->interface_generation())));

  double fastest = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto started = std::chrono::steady_clock::now();
    run(io, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < kEdits; ++i) {
        state::ChannelState wanted;  // the gain stays 0: one input-configuration packet an edit
        const auto done = co_await app->set_channel(device.address, static_cast<std::uint64_t>(i % 8), wanted);
        if (!done) std::abort();
      }
    }());
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - started;
    fastest = std::min(fastest, took.count() / kEdits);
  }
  std::printf("set_channel to its CONTROL packet: %.0f ns per edit (%u packets)\n", fastest, sender->packets);
  return 0;
}
