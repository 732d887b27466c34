/*
 * The production wiring: reception always returns the hot executor captured here by value.
 */
#include "poller/poller_services.hpp"

#include "poller/rx_socket.hpp"

namespace vlz::poller {

PollerServices real_poller_services(asio::any_io_executor hot) {
  return PollerServices{
      .clock = std::make_shared<util::SteadyClock>(),
      .wall_clock = util::utc_now,
      .open_rx_socket = open_multicast_rx_socket,
      .reception = [hot] { return hot; },
  };
}

}  // namespace vlz::poller
