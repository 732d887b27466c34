#pragma once
// The reading half of a WebSocket session: every text frame is one client command, parsed and
// carried out before the next frame is read, so one client's commands run in arrival order.
// Owned by its connection's strand, the one strand its upgrade and session run on.
#include <cstdint>
#include <memory>
#include <string>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "ws/client_websocket.hpp"

namespace vlz::ws {

// Reads until the client's close frame, a read error (a connection gone, a protocol violation,
// a message over the size limit) or the end of the stream. Returns the number of text frames
// received, those that failed to parse included.
asio::awaitable<std::uint64_t> run_ws_receiver(std::string remote, std::shared_ptr<ClientWebSocket> ws,
                                               std::shared_ptr<state::AppState> state, std::uint64_t client_id);

}  // namespace vlz::ws
