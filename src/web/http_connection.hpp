#pragma once
// One HTTP connection of the web server: requests one after the other with keep-alive, each
// routed and answered in full (HEAD without its body), until the client closes, a request fails
// to parse or exceeds its limits, or /ws takes the connection over.
#include <memory>

#include <boost/beast/core/tcp_stream.hpp>

#include "util/asio.hpp"
#include "web/router.hpp"

namespace vlz::web {

// A request's header block and body are each refused beyond these sizes; no route reads a body.
inline constexpr std::uint32_t kRequestHeaderLimit = 16 * 1024;
inline constexpr std::uint64_t kRequestBodyLimit = 64 * 1024;

// Runs as the connection's own task on the stream's executor (a strand), which the WebSocket side
// inherits with the stream.
asio::awaitable<void> serve_http_connection(boost::beast::tcp_stream stream,
                                            std::shared_ptr<const RouterContext> context,
                                            asio::ip::tcp::endpoint remote);

}  // namespace vlz::web
