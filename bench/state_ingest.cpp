// The MONITORING path of one decoded datagram through the device state (count its sequence number,
// merge it into its device's record in a registry of 64 devices, publish DeviceOnline to 8
// subscribers with its JSON text encoded once) against encoding that DeviceOnline text alone.
// Measured side by side in one run; prints the ratio and the datagrams per second on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>

#include "state/app_state.hpp"
#include "support/fastest_reporter.hpp"
#include "util/clock.hpp"
#include "wire/event_channel.hpp"

namespace {

using namespace vlz;

constexpr int kDevices = 64;
constexpr int kSubscribers = 8;

// The device state requires a control sender, but the MONITORING path sends nothing, so this one
// just reports success.
class NoSender final : public state::ControlSender {
 public:
  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint, protocol::ControlPacket,
                                        asio::ip::address_v4) override {
    co_return std::error_code{};
  }
};

// Gives each of the eight channels its own values. For example, `pdb[i]` is -256 for i = 0 and
// -5632 for i = 7.
protocol::MonitoringRecord sample_monitoring() {
  protocol::MonitoringRecord m;
  for (int i = 0; i < 8; ++i) {
    m.incfg[i] = {true, i % 2 == 0, false, i % 3 == 0, static_cast<std::uint8_t>(i % 3), false,
                  static_cast<std::uint8_t>(i)};
    m.pdb[i] = static_cast<std::int16_t>(-256 * (3 * i + 1));
    m.mp[i] = static_cast<std::int16_t>(-4608 - 97 * i);
    m.mh[i] = static_cast<std::int16_t>(-2304 - 41 * i);
    m.pot[i] = {-12, 60};
    m.pr[i] = static_cast<std::uint16_t>(1000 * i + 7);
  }
  m.mref = {-4608, -1536, 23040};
  m.led = 80;
  m.firmware = {1, 8, 0};
  return m;
}

// Device `n` gets address "10.0.1.n" and name "MK8-0000" followed by 10+n; for n = 17 the name is
// "MK8-000027". Channel meters are the record's values divided by 256, so `mp[0]` = -4608 gives
// -18.0f.
state::DeviceRecord live_device(int n, const protocol::MonitoringRecord& m) {
  state::DeviceRecord d;
  d.address = "10.0.1." + std::to_string(n);
  d.port = 1312;
  d.device_name = "MK8-0000" + std::to_string(10 + n);
  d.instance_name = *d.device_name + "._veltran._udp.local.";
  d.model = "MK8";
  d.product_id = protocol::Product::named(protocol::Product::Kind::VlMk8p);
  d.firmware_version = "1.8.0";
  d.online = true;
  d.monitoring = m;
  // The benchmark's datagram starts at seq 2, one past this value, and counts up from there.
  d.last_seq = 1;
  d.channels.resize(8);
  for (int i = 0; i < 8; ++i) {
    auto& c = d.channels[i];
    c.incfg.power = true;
    c.incfg.link_id = static_cast<std::uint8_t>(i);
    c.pdb = m.pdb[i];
    c.pot_min_pdb = -3072;
    c.pot_max_pdb = 15360;
    c.meter_peak = static_cast<float>(m.mp[i]) / 256.0f;
    c.meter_hold = static_cast<float>(m.mh[i]) / 256.0f;
  }
  return d;
}

// Members are initialised before the constructor body runs, so `clock`, `events` and `monitoring`
// are ready when the body uses them. Receivers subscribe after the devices are upserted. The loop
// then takes exactly one event from each receiver per datagram.
struct Fixture {
  Fixture() {
    state::StateServices services;
    services.clock = clock;
    services.control = std::make_shared<NoSender>();
    services.list_interfaces = [] { return std::vector<net::InterfaceRecord>{}; };
    app = state::AppState::create(std::move(services), events);
    for (int n = 0; n < kDevices; ++n) {
      auto d = live_device(n, monitoring);
      run(app->upsert_device(d, state::UpsertOrigin::discovery(0)));
    }
    for (int s = 0; s < kSubscribers; ++s) receivers.push_back(events->subscribe());
  }

  // Runs `task` to completion on `io`. A finished `run()` leaves the context stopped, so each call
  // restarts it first. An exception thrown by the coroutine is rethrown out of `io.run()`.
  void run(asio::awaitable<void> task) {
    asio::co_spawn(io, std::move(task), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
    io.restart();
    io.run();
  }

  asio::io_context io;
  std::shared_ptr<util::SteadyClock> clock = std::make_shared<util::SteadyClock>();
  protocol::MonitoringRecord monitoring = sample_monitoring();
  std::shared_ptr<wire::EventChannel> events = std::make_shared<wire::EventChannel>();
  std::shared_ptr<state::AppState> app;
  std::vector<util::Broadcast<wire::SharedEvent>::Receiver> receivers;
};

void BM_MonitoringPath(benchmark::State& bench) {
  Fixture f;
  const std::string address = "10.0.1.17";
  protocol::MonitoringDatagram datagram{2, f.monitoring};
  for (auto _ : bench) {
    // The mask keeps the value even and within 0..32766, which fits in int16. For example, seq 2
    // and seq 3 both give 2, and seq 4 gives 4.
    datagram.record.pdb[0] = static_cast<std::int16_t>(datagram.seq & 0x7ffe);  // values move, as they do live
    const bool known = f.app->apply_monitoring(address, datagram, {util::utc_now(), f.clock->now()});
    benchmark::DoNotOptimize(known);
    ++datagram.seq;
    std::size_t bytes = 0;
    // `std::get` throws `bad_variant_access` if `try_recv` returns anything other than an event.
    // So a receiver that got no event in this iteration stops the benchmark.
    for (auto& rx : f.receivers) {
      auto r = rx.try_recv();
      bytes += std::get<wire::SharedEvent>(r)->json().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_MonitoringPath);

// Baseline: the same device's DeviceOnline, serialised afresh on every iteration from a copy of
// the record.
void BM_EncodeDeviceOnline(benchmark::State& bench) {
  Fixture f;
  const auto device = *f.app->get_device("10.0.1.17");
  for (auto _ : bench) {
    std::string text = wire::serialize_server_message(state::DeviceOnline{device});
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_EncodeDeviceOnline);

}  // namespace

// If either benchmark was filtered out, `ns` returns NaN. The ratio is then NaN, the `<=` test is
// false, and the run reports FAIL with exit code 1.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  vlz::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double path = reporter.ns("BM_MonitoringPath");
  const double encode = reporter.ns("BM_EncodeDeviceOnline");
  const double ratio = path / encode;
  const bool ok = ratio <= 1.3;
  std::printf("\nMONITORING path / DeviceOnline encoding alone: %.1f ns / %.1f ns = %.2fx (need <= 1.3x)  %s\n", path,
              encode, ratio, ok ? "ok" : "FAIL");
  // For example, a path of 500 ns gives 2,000,000 datagrams per second.
  std::printf("datagrams per second on one core: %.0f\n", 1e9 / path);
  return ok ? 0 : 1;
}
