#pragma once
// The upgraded connection of one client, shared by its forwarder (writes) and its receiver
// (reads). Owned by its session's strand: every operation on it is started there, with at most
// one read and one write outstanding.
#include <boost/beast/websocket/stream.hpp>
#include <utility>

#include "util/asio.hpp"
#include "web/client_transport.hpp"

namespace vlz::web {

using WsStream = boost::beast::websocket::stream<ClientTransport>;

}  // namespace vlz::web
