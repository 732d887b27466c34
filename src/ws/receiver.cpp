#include "ws/receiver.hpp"

#include <string_view>
#include <utility>

#include <boost/beast/core/flat_buffer.hpp>

#include "log/log.hpp"
#include "wire/client_command.hpp"
#include "ws/dispatch.hpp"
#include "ws/ws_target.hpp"

namespace vlz::ws {
namespace {

namespace websocket = boost::beast::websocket;

// The close frame as the log shows it: None without a payload, else its code and reason.
std::string close_frame_text(const websocket::close_reason& reason) {
  if (reason.code == websocket::close_code::none) return "None";
  return "Some(CloseFrame { code: " + std::to_string(reason.code) +
         ", reason: " + log::debug(std::string_view(reason.reason.data(), reason.reason.size())) + " })";
}

// The client's address without its port: all connections of one client share its log budget.
std::string_view address_of(std::string_view remote) { return remote.substr(0, remote.rfind(':')); }

}  // namespace

asio::awaitable<std::uint64_t> run_ws_receiver(std::string remote, std::shared_ptr<ClientWebSocket> ws,
                                               std::shared_ptr<state::AppState> state, std::uint64_t client_id) {
  std::uint64_t commands_received = 0;
  // Every line below is the client's doing: all of them are held to a rate per client address.
  CommandSender sender{client_id, std::string(address_of(remote)), std::nullopt};
  // The WebSocket layer answers every ping with a pong by itself; only the log line is ours.
  ws->control_callback([client_id, address = sender.address](websocket::frame_type kind, boost::beast::string_view) {
    if (kind == websocket::frame_type::ping) {
      VLZ_TRACE_PER_SOURCE(address, kWsTarget, "WebSocket: ping received", {"client_id", client_id});
    }
  });
  boost::beast::flat_buffer buffer;
  while (true) {
    boost::system::error_code ec;
    co_await ws->async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == websocket::error::closed) {
      VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WebSocket: close frame received", {"client_id", client_id},
                           {"frame", close_frame_text(ws->reason())});
      break;
    }
    if (ec) break;
    if (!ws->got_text()) {
      buffer.clear();
      continue;
    }
    const std::uint64_t command_number = ++commands_received;
    const std::string_view raw(static_cast<const char*>(buffer.cdata().data()), buffer.size());
    VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WebSocket: received command", {"client_id", client_id},
                         {"remote", remote}, {"command_number", command_number}, {"raw", raw});
    auto command = wire::parse_client_command(raw);
    if (command) {
      co_await dispatch_client_command(state, sender, std::move(*command));
    } else {
      VLZ_WARN_PER_SOURCE(sender.address, kWsTarget, "WebSocket: failed to parse client command",
                          {"client_id", client_id}, {"error", command.error().text()}, {"raw", raw});
    }
    buffer.clear();
  }
  co_return commands_received;
}

}  // namespace vlz::ws
