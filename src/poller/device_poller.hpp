#pragma once
// The device poller: receives MONITORING on the active interface. A supervisor, started once for
// the life of the process, runs the poller on whatever interface is active and starts it again
// after every interface change. Each run owns one RX socket at a time, with its receive task and
// its watch task, and rebuilds the socket (at most once in 30 s) when the watch suspects it wedged.
#include <chrono>
#include <memory>

#include "poller/poller_services.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::poller {

inline constexpr std::chrono::milliseconds kGenerationPause{100};

// Never returns. The program's task body: real sockets and clocks, reception on `hot`.
asio::awaitable<void> supervise_device_poller(std::shared_ptr<state::AppState> state, asio::any_io_executor hot);
asio::awaitable<void> supervise_device_poller(std::shared_ptr<state::AppState> state, PollerServices services);

// One run on the interface active when it starts, reported to `follower` once it receives (or has
// failed, or has no interface). Success means a restart signal ended it (or, with no interface,
// woke it); the error is "No IPv4 for interface '<name>'" or a socket step's.
asio::awaitable<Result<void>> run_device_poller(std::shared_ptr<state::AppState> state, PollerServices services,
                                                state::RestartFollowers::Follower& follower);

}  // namespace vlz::poller
