#pragma once
// The WebSocket of one client after the upgrade. Its receiver reads it; what the session and the
// WebSocket layer write on it (the greeting, pongs, the close frame) goes through the link
// transport into the client's link, which sends it on the hot thread with the state events. Owned
// by its connection's strand: every operation on it is started there, with at most one read and one
// write outstanding.
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <utility>

#include "util/asio.hpp"
#include "ws/link_transport.hpp"

namespace vlz::ws {

using ClientWebSocket = boost::beast::websocket::stream<LinkTransport>;

// The stream of a connection whose writes go through `link`, its transport told when the stream
// closes.
inline std::shared_ptr<ClientWebSocket> make_client_websocket(boost::beast::tcp_stream stream, std::shared_ptr<ClientLink> link) {
  auto ws = std::make_shared<ClientWebSocket>(std::move(stream), std::move(link));
  // The transport lives inside the stream, so the stream outlives every call of this.
  ws->next_layer().closing_when([raw = ws.get()] { return !raw->is_open(); });
  return ws;
}

}  // namespace vlz::ws
