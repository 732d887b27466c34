#include "poller/poller_services.hpp"

#include "poller/reception_thread.hpp"
#include "poller/rx_socket.hpp"

namespace vlz::poller {

PollerServices real_poller_services() {
  auto reception = std::make_shared<ReceptionThread>();
  return PollerServices{
      .clock = std::make_shared<util::SteadyClock>(),
      .wall_clock = util::utc_now,
      .open_rx_socket = open_multicast_rx_socket,
      .reception = [reception] { return asio::any_io_executor(reception->executor()); },
  };
}

}  // namespace vlz::poller
