// The program's own web server (listener, router, upgrade, sessions with their links and receivers)
// over an AppState whose outside world is inert, fed by state events published on the event
// channel as the device poller publishes them.
#include <cstdio>
#include <thread>
#include <vector>

#include "fanout_shared.hpp"
#include "http/serve_web.hpp"
#include "log/detached.hpp"
#include "state/app_state.hpp"
#include "util/hot_thread.hpp"
#include "ws/ws_service.hpp"

namespace vlz::bench {
namespace {

// Thread-safe: sends nothing.
class NoSender final : public state::ControlSender {
 public:
  // Completes at once with an empty error code, so every control packet the state sends succeeds
  // without reaching the network.
  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint, protocol::ControlPacket,
                                        asio::ip::address_v4) override {
    co_return std::error_code{};
  }
};

}  // namespace

// Builds the real web stack on an inert AppState; the port written to `shared` lets the parent
// connect its clients, and events are published only after the parent sets start.
void run_program_server(Shared& shared, std::size_t threads) {
  state::StateServices services;
  services.clock = std::make_shared<util::SteadyClock>();
  services.control = std::make_shared<NoSender>();
  // An empty interface list, so the state never sees a network interface.
  services.list_interfaces = [] { return std::vector<net::InterfaceRecord>{}; };
  auto channel = std::make_shared<wire::EventChannel>();
  auto state = state::AppState::create(std::move(services), channel);

  // Its executor goes to the WebSocket service, so the service's work runs on this thread rather
  // than on the io workers.
  util::HotThread hot;
  asio::io_context io;
  auto acceptor = http::bind_listener(io.get_executor(), {asio::ip::make_address_v4("127.0.0.1"), 0});
  if (!acceptor) {
    std::fprintf(stderr, "program server: cannot listen: %s\n", acceptor.error().message().c_str());
    return;
  }
  // Port 0 was requested, so the system picked a free one; the parent waits until this is nonzero
  // before connecting.
  shared.port = acceptor->local_endpoint().port();
  auto listener = http::run_listener(std::move(*acceptor), state, http::AssetTable(),
                                     ws::start_ws_service(state, channel, hot.executor()));
  auto stopped = [](std::exception_ptr error, const Result<void>&) { log::detached("web server")(error); };
  asio::co_spawn(io, std::move(listener), std::move(stopped));
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < threads; ++i) workers.emplace_back([&io] { io.run(); });

  // Built before the start flag, so building them falls outside the measured CPU time.
  std::vector<state::StateChange> devices;
  for (std::size_t d = 0; d < kDevices; ++d) devices.push_back(sample_event(d));
  wait_for(shared.start);
  const std::uint64_t events = shared.events.load();
  for (std::uint64_t n = 0; n < events; ++n) {
    // A false result ends publishing early; otherwise this paces the loop against the clients'
    // progress.
    if (!wait_for_window(shared, n)) break;
    // Cycles through the kDevices records: with n = kDevices + 1 it publishes device 1's record
    // again.
    state->publish(devices[n % kDevices]);
  }
  // Keeps the sessions serving until the parent sets stop, after its clients finished or gave up.
  wait_for(shared.stop);
  io.stop();
  for (auto& t : workers) t.join();
}

}  // namespace vlz::bench
