#pragma once
// The MONITORING receive socket: UDP on 0.0.0.0:1312, bound to one interface and joined to the
// devices' multicast group on that interface's address. Thread-safe: each call builds its own.
#include <string>

#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::poller {

// Logs each step's trouble and "multicast RX socket ready" on success; the error is the failed
// step's text. A refused SO_BINDTODEVICE is only a warning: the group join still filters.
Result<asio::ip::udp::socket> open_multicast_rx_socket(const asio::any_io_executor& executor,
                                                       const std::string& interface, asio::ip::address_v4 interface_ip);

}  // namespace vlz::poller
