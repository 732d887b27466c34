#pragma once
// One HTTP connection of the web server: requests one after the other with keep-alive, each
// routed and answered in full (HEAD without its body), until the client closes, a request fails
// to parse, exceeds its limits or misses its deadline, the connection stays idle too long, or /ws
// takes the connection over.
#include <chrono>
#include <memory>

#include <boost/beast/core/tcp_stream.hpp>

#include "http/router.hpp"
#include "http/ws_hand_over.hpp"
#include "util/asio.hpp"

namespace vlz::http {

// A request's header block and body are each refused beyond these sizes; no route reads a body.
inline constexpr std::uint32_t kRequestHeaderLimit = 16 * 1024;
inline constexpr std::uint64_t kRequestBodyLimit = 64 * 1024;

// How long a connection may keep its descriptor without a request being answered. A phone on a
// poor Wi-Fi link sends a request of a few hundred bytes within seconds even through several
// retransmissions; a client that trickles one header line after another, or keeps a connection
// open without using it, must not hold a descriptor for ever.
struct HttpDeadlines {
  // For the first byte of the next request, on a new connection and between requests alike.
  std::chrono::milliseconds idle{15'000};
  // For a request to arrive whole, headers and body, from its first byte on.
  std::chrono::milliseconds request{30'000};
};

// Runs as the connection's own task on the stream's executor (a strand), which the WebSocket side
// inherits with the stream once `hand_over` has taken it.
asio::awaitable<void> serve_http_connection(boost::beast::tcp_stream stream,
                                            std::shared_ptr<const RouterContext> context,
                                            WsHandOver hand_over, asio::ip::tcp::endpoint remote,
                                            HttpDeadlines deadlines);

}  // namespace vlz::http
