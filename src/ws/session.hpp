#pragma once
// One WebSocket client from its upgrade to its departure: the greeting with the whole state, then
// the wait for its link's end and the receiver side by side until both have ended. Everything of
// it runs on one strand, its connection's, where the stream's reads and writes complete. It takes
// its DeviceList from the flusher and has the flusher attach its link to the events; it uses the
// link itself only as the stream's transport and to wait for its end.
#include <cstdint>
#include <memory>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "ws/client_websocket.hpp"
#include "ws/link_flusher.hpp"

namespace vlz::ws {

// `ws` has completed its handshake; the session runs on the executor it is started on, which is
// the stream's own, a strand. `flusher` drives the link under the stream.
asio::awaitable<void> run_ws_session(std::shared_ptr<ClientWebSocket> ws, std::shared_ptr<LinkFlusher> flusher,
                                     std::shared_ptr<state::AppState> state, std::uint64_t client_id,
                                     asio::ip::tcp::endpoint remote);

}  // namespace vlz::ws
