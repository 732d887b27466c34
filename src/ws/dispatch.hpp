#pragma once
// Carries out one client command on the shared state. Nothing goes back to the client: the
// operations publish their state events to every session, and a failure is only logged.
// Thread-safe: runs on the calling session's strand and holds no lock of its own.
#include <cstdint>
#include <memory>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "ws/client_command.hpp"

namespace vlz::web {

// Logs the command, runs its operation to the end (awaited CONTROL sends included) and logs the
// operation's error, if any.
asio::awaitable<void> dispatch_client_command(std::shared_ptr<state::AppState> state, std::uint64_t client_id,
                                              ClientCommand command);

}  // namespace vlz::web
