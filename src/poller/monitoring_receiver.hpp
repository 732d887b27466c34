#pragma once
// The MONITORING receive task: reads the poller's RX socket one datagram at a time, decodes it,
// drops repeats and late ones by sequence number, drops senders that discovery has not
// registered, and merges each accepted datagram straight into its device's record, which the
// registry announces to every client.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "poller/poller_services.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/cancellation.hpp"

namespace vlz::poller {

inline constexpr std::size_t kReceiveBufferSize = 1500;

// Runs on the socket's executor, which must serialise it with the socket's other users. Ends, with
// no log line, once `cancel` is cancelled; a datagram already waiting does not delay that.
asio::awaitable<void> run_monitoring_receiver(std::shared_ptr<state::AppState> state,
                                              std::shared_ptr<asio::ip::udp::socket> socket,
                                              util::CancellationToken cancel, PollerServices services);

// The first 16 bytes as two lowercase hex digits each, separated by single spaces.
std::string raw_hex_prefix(std::span<const std::uint8_t> datagram);

}  // namespace vlz::poller
