#pragma once
// The WebSocket side of the web server, as the program wires it in: the link flusher on the hot
// thread, and the hand-over that turns a /ws connection into a client's session. Any
// thread.
#include <memory>

#include "http/ws_hand_over.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "wire/event_channel.hpp"
#include "ws/ws_socket_options.hpp"

namespace vlz::ws {

// Starts the link flusher on `hot`, an executor that runs one handler at a time (the hot thread's), and
// returns the hand-over of /ws connections to sessions on `state`, whose sockets get `socket_options`.
// `events` carries the changes that `state` publishes.
http::WsHandOver start_ws_service(std::shared_ptr<state::AppState> state,
                                  std::shared_ptr<const wire::EventChannel> events, asio::any_io_executor hot,
                                  WsSocketOptions socket_options = {});

}  // namespace vlz::ws
