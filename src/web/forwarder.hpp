#pragma once
// The writing half of a WebSocket session: every state event goes to the client as one text
// frame, the event's shared JSON text written as it is; a client that fell behind gets the whole
// device list instead of what it missed. Owned by its session's strand, and the only writer on
// the stream once the greeting is out.
#include <cstdint>
#include <memory>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/broadcast.hpp"
#include "util/cancellation.hpp"
#include "web/ws_stream.hpp"

namespace vlz::web {

// Runs until a send fails, the event channel closes or `client_gone` is cancelled (the client's
// side of the connection has ended); returns the number of messages counted as forwarded (a
// message is counted before its send, so a failed one counts too).
asio::awaitable<std::uint64_t> run_ws_forwarder(std::shared_ptr<WsStream> ws,
                                                util::Broadcast<state::SharedEvent>::Receiver events,
                                                std::shared_ptr<state::AppState> state, std::uint64_t client_id,
                                                util::CancellationToken client_gone);

}  // namespace vlz::web
