#include "ws/ws_upgrade.hpp"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "util/endpoint_text.hpp"
#include "ws/client_websocket.hpp"
#include "ws/session.hpp"
#include "ws/ws_counters.hpp"
#include "ws/ws_target.hpp"

namespace vlz::ws {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Every client message, all its frames together, may be this long at most.
constexpr std::size_t kMaxClientMessage = 65536;

// The connection's settings: the message limit, one frame per message, text frames, no
// compression, no subprotocol, and no time limits or pings of the server's own.
void configure(ClientWebSocket& ws) {
  ws.read_message_max(kMaxClientMessage);
  ws.auto_fragment(false);
  ws.text(true);
  websocket::permessage_deflate no_compression;
  no_compression.server_enable = false;
  no_compression.client_enable = false;
  ws.set_option(no_compression);
  ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
}

asio::awaitable<void> upgrade_and_run(std::shared_ptr<ClientWebSocket> ws, beast::flat_buffer buffer,
                                      http::Request request, std::shared_ptr<LinkFlusher> flusher,
                                      std::shared_ptr<state::AppState> state, asio::ip::tcp::endpoint remote,
                                      std::uint64_t client_id) {
  configure(*ws);
  boost::system::error_code ec;
  if (buffer.size() == 0) {
    co_await ws->async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
  } else {
    // The client sent frames right behind its request: the WebSocket layer must read them first,
    // so it gets the request's head again with those bytes after it.
    std::ostringstream head;
    head << request.base();
    const std::string received = head.str() + beast::buffers_to_string(buffer.cdata());
    co_await ws->async_accept(asio::buffer(received), asio::redirect_error(asio::use_awaitable, ec));
  }
  // The answer, refusal or not, carries Upgrade, Connection and Sec-WebSocket-Accept only.
  const boost::system::error_code sent = co_await ws->next_layer().release_answer();
  // The peer went away or broke the handshake: no session, and the id stays used up.
  if (ec || sent) co_return;
  co_await run_ws_session(std::move(ws), std::move(flusher), std::move(state), client_id, remote);
}

}  // namespace

void accept_ws(boost::beast::tcp_stream stream, boost::beast::flat_buffer buffer, http::Request request,
               std::shared_ptr<state::AppState> state, asio::ip::tcp::endpoint remote,
               std::shared_ptr<LinkFlusher> flusher, const WsSocketOptions& socket_options) {
  const std::uint64_t client_id = next_client_id.fetch_add(1);
  VLZ_INFO(kWsTarget, "WebSocket: upgrade requested", {"client_id", client_id}, {"remote", util::endpoint_text(remote)});
  if (const auto ec = apply_ws_socket_options(stream.socket().native_handle(), socket_options)) {
    VLZ_WARN(kWsTarget, "WebSocket: socket options refused", {"client_id", client_id}, {"error", ec.message()});
  }
  // What the server sends on the connection goes out from the hot thread. Without a descriptor to
  // spare for that, the switch cannot complete and the connection ends, unanswered.
  auto link = ClientLink::open(flusher->executor(), stream.socket().native_handle(), client_id);
  if (!link) {
    VLZ_WARN(kWsTarget, "WebSocket: link could not be opened", {"client_id", client_id},
             {"error", link.error().message()});
    return;
  }
  // The connection's strand, on which the HTTP side served it, owns the stream from here on; the
  // HTTP side's time limits end here.
  stream.expires_never();
  const auto strand = stream.get_executor();
  auto ws = make_client_websocket(std::move(stream), std::move(*link));
  auto task = upgrade_and_run(std::move(ws), std::move(buffer), std::move(request), std::move(flusher), std::move(state),
                              remote, client_id);
  asio::co_spawn(strand, std::move(task), log::detached("WebSocket session"));
}

}  // namespace vlz::ws
