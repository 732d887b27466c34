#pragma once
// How the HTTP server lets go of a connection whose request for /ws passed the handshake checks: a
// function that the program wires in takes the connection over. Called on the connection's
// strand, once per such request; it returns without waiting for the connection's end.
#include <functional>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "http/http_types.hpp"
#include "util/asio.hpp"

namespace vlz::http {

// `buffer` holds whatever the HTTP reader had read beyond the request.
using WsHandOver = std::function<void(boost::beast::tcp_stream stream, boost::beast::flat_buffer buffer,
                                      Request request, asio::ip::tcp::endpoint remote)>;

}  // namespace vlz::http
