#pragma once
// The state harness (manual clock, polled io_context) plus what the poller needs: the harness's
// wall clock, which tick() moves with the manual clock, an RX socket factory that hands out plain
// UDP sockets on 127.0.0.1 and records what it was asked for, and reception on the same polled
// io_context.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "poller/poller_services.hpp"
#include "poller/reception_horizon.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::test {

// Completion handler for test coroutines: an exception fails the test through io.poll().
inline void rethrow(std::exception_ptr error) {
  if (error) std::rethrow_exception(error);
}

struct SocketRequest {
  std::string interface;
  asio::ip::address_v4 ip;
  unsigned short port;  // where the loopback stand-in listens
};

class PollerHarness : public StateHarness {
 public:
  PollerHarness() {
    services.clock = clock;
    services.wall_clock = [this] { return wall; };
    services.reception = [this] { return asio::any_io_executor(io.get_executor()); };
    services.open_rx_socket = [this](const asio::any_io_executor& executor, const std::string& interface,
                                     asio::ip::address_v4 ip) -> Result<asio::ip::udp::socket> {
      if (fail_socket) return fail(*fail_socket);
      asio::ip::udp::socket socket(executor, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
      requests.push_back({interface, ip, socket.local_endpoint().port()});
      return socket;
    };
  }

  // Moves both clocks and runs whatever woke up.
  void tick(std::chrono::milliseconds d) {
    wall += d;
    advance(d);
  }

  // A device that discovery registered; heard `age` ago (by the steady clock) unless `age` is
  // empty.
  void register_device(const std::string& address, std::optional<std::chrono::milliseconds> age,
                       const std::string& label = "MK8-0A1B2C") {
    state::DeviceRecord d = discovered_device(address, label);
    d.last_seen = wall;
    run(state->upsert_device(d, state::UpsertOrigin::discovery(state->interface_generation())));
    if (!age) return;
    ASSERT_TRUE(state->apply_monitoring(address, {1, protocol::MonitoringRecord{}}, {wall, clock->now() - *age}));
  }

  // Reception that has taken in everything: its socket is empty and no drain is under way.
  std::shared_ptr<poller::ReceptionHorizon> caught_up_reception() {
    asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    return std::make_shared<poller::ReceptionHorizon>(socket.release());
  }

  poller::PollerServices services;
  std::vector<SocketRequest> requests;
  std::optional<std::string> fail_socket;
};

}  // namespace vlz::test
