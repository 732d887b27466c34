#pragma once
// What the device poller needs from the world around it: the monotonic clock of its timers, the
// wall clock of the devices' last-seen times, the maker of its receive socket and the executor
// its reception runs on. The program wires the real ones; tests hand in a manual clock, a plain
// UDP socket on loopback and their own io_context.
// Plain values; the functions they hold are thread-safe.
#include <functional>
#include <memory>
#include <string>

#include "util/asio.hpp"
#include "util/clock.hpp"
#include "util/result.hpp"

namespace vlz::poller {

// Builds the RX socket for one interface, registered with `executor`'s reactor; the error is the
// failed step's text.
using RxSocketFactory = std::function<Result<asio::ip::udp::socket>(
    const asio::any_io_executor& executor, const std::string& interface, asio::ip::address_v4 interface_ip)>;

// Where each socket generation's RX socket and receive task run; it must serialise them.
using ReceptionExecutor = std::function<asio::any_io_executor()>;

// Plain value; each run and task gets its own copy.
struct PollerServices {
  std::shared_ptr<util::MonotonicClock> clock;
  util::WallClock wall_clock;
  RxSocketFactory open_rx_socket;
  ReceptionExecutor reception;
};

// The steady clock, the system clock and the multicast socket of rx_socket.hpp, with reception on
// `hot`, the executor of the hot thread (util/hot_thread.hpp).
PollerServices real_poller_services(asio::any_io_executor hot);

}  // namespace vlz::poller
