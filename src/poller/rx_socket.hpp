#pragma once
// The MONITORING receive socket: UDP on 0.0.0.0:1312, bound to one interface and joined to the
// devices' multicast group on that interface's address. Thread-safe: each call builds its own.
#include <string>

#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::poller {

// What the RX socket asks for as its receive buffer, so a burst waits in the kernel instead of
// being dropped while the receive task is busy; the kernel grants at most net.core.rmem_max.
inline constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

// Logs each step's trouble and "multicast RX socket ready" on success; the error is the failed
// step's text. A refused SO_BINDTODEVICE is only a warning: the group join still filters. The
// socket asks for a receive buffer of kReceiveBufferBytes.
Result<asio::ip::udp::socket> open_multicast_rx_socket(const asio::any_io_executor& executor,
                                                       const std::string& interface, asio::ip::address_v4 interface_ip);

// Asks for a receive buffer of `bytes` on the socket `fd` and logs, at DEBUG, the size the kernel
// reports granted. A refusal is only a warning: the socket keeps the system's default.
void request_receive_buffer(int fd, int bytes);

}  // namespace vlz::poller
