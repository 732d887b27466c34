#pragma once
// Puts one CONTROL datagram on the wire through a UDP socket of its own, opened for the packet
// and closed after it, so every packet leaves from a fresh ephemeral source port.
// Thread-safe: calls share nothing and never wait for one another.
#include <cstdint>
#include <span>
#include <system_error>

#include "util/asio.hpp"

namespace vlz::net {

// Sends `packet` unchanged, as one datagram, from `local_ip` (system-chosen port) to `target`.
// Returns an empty error code on success, else the error of the step that failed (for a system
// call, its errno): creating, binding (`local_ip` not held by the host), registering or sending.
// Logs nothing; the caller reports the outcome. `packet` must stay alive until the await ends.
asio::awaitable<std::error_code> send_control_packet(asio::ip::udp::endpoint target,
                                                     std::span<const std::uint8_t> packet,
                                                     asio::ip::address_v4 local_ip);

}  // namespace vlz::net
