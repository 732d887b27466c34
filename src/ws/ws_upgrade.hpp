#pragma once
// The seam between the HTTP server and the WebSocket side: a GET or HEAD request for /ws that
// passed the cross-origin check is handed over here with its connection.
#include <memory>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "http/http_types.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "ws/link_flusher.hpp"
#include "ws/ws_socket_options.hpp"

namespace vlz::ws {

// Takes over the connection of a request that passed check_ws_handshake: gives it a client id,
// answers 101 and runs the client's session as a task of its own on the stream's executor, the
// connection's strand (the listener gives every connection one), which it keeps to the end, with
// everything sent to the client written by `flusher` on the hot thread. `buffer` holds whatever the
// HTTP reader had read beyond the request. `socket_options` go on the socket first; a socket that
// refuses one still serves, without the rest, and says so.
void accept_ws(boost::beast::tcp_stream stream, boost::beast::flat_buffer buffer, http::Request request,
               std::shared_ptr<state::AppState> state, asio::ip::tcp::endpoint remote,
               std::shared_ptr<LinkFlusher> flusher, const WsSocketOptions& socket_options);

}  // namespace vlz::ws
