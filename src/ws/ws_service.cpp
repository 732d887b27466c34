/*
 * Starts one link flusher on the hot executor and returns the hand-over the HTTP side calls for
 * each /ws connection. The hand-over passes the stream, its buffered bytes, the request and the
 * peer to accept_ws.
 */
#include "ws/ws_service.hpp"

#include <utility>

#include "ws/link_flusher.hpp"
#include "ws/ws_upgrade.hpp"

namespace vlz::ws {

http::WsHandOver start_ws_service(std::shared_ptr<state::AppState> state,
                                  std::shared_ptr<const wire::EventChannel> events, asio::any_io_executor hot,
                                  WsSocketOptions socket_options) {
  auto flusher = LinkFlusher::start(std::move(hot), state, std::move(events), socket_options.user_timeout);
  // Every connection handed over shares this one state and flusher, and gets a copy of the same
  // socket options.
  return [state = std::move(state), flusher = std::move(flusher), socket_options](
             boost::beast::tcp_stream stream, boost::beast::flat_buffer buffer, http::Request request,
             asio::ip::tcp::endpoint remote) {
    accept_ws(std::move(stream), std::move(buffer), std::move(request), state, remote, flusher, socket_options);
  };
}

}  // namespace vlz::ws
