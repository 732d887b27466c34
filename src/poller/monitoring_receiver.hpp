#pragma once
// The MONITORING receive task: takes the datagrams waiting on the poller's RX socket in batches,
// a tick at a time while they stream, decodes each, drops repeats and late ones by sequence number, drops senders that discovery has
// not registered, and merges each accepted datagram straight into its device's record, which the
// registry announces to every client.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "poller/poller_services.hpp"
#include "poller/reception_horizon.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/cancellation.hpp"

namespace vlz::poller {

// How long the task waits after a drain that found datagrams before it drains again. Each tick
// costs one wake-up of the hot thread and one write per client; a datagram's event reaches the
// clients at most one tick after it arrived. Measured at 64 devices × 50/s with 10 clients: 2 ms
// brings a datagram's frame to a client in 5 ms at the 99th percentile (10 ms ticks: 17 ms) for
// about a fifth more of the hot thread's CPU than 5 or 10 ms; at 4 devices the three cost the same.
inline constexpr std::chrono::milliseconds kReceptionTick{2};

// Reads the socket that `reception` holds and reports every drain there. Runs on an executor that
// serialises it (the hot thread's). Ends, with no log line, once `cancel` is cancelled; datagrams
// still waiting do not delay that.
asio::awaitable<void> run_monitoring_receiver(std::shared_ptr<state::AppState> state,
                                              std::shared_ptr<ReceptionHorizon> reception,
                                              util::CancellationToken cancel, PollerServices services);

// The first 16 bytes as two lowercase hex digits each, separated by single spaces.
std::string raw_hex_prefix(std::span<const std::uint8_t> datagram);

}  // namespace vlz::poller
