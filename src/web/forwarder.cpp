#include "web/forwarder.hpp"

#include <utility>
#include <variant>

#include "log/log.hpp"
#include "web/ws_target.hpp"

namespace vlz::web {

asio::awaitable<std::uint64_t> run_ws_forwarder(std::shared_ptr<WsStream> ws,
                                                util::Broadcast<state::SharedEvent>::Receiver events,
                                                std::shared_ptr<state::AppState> state, std::uint64_t client_id) {
  std::uint64_t events_forwarded = 0;
  while (true) {
    auto next = co_await events.recv();
    state::SharedEvent event;
    if (auto* published = std::get_if<state::SharedEvent>(&next)) {
      event = std::move(*published);
    } else if (auto* lagged = std::get_if<util::Lagged>(&next)) {
      VLZ_WARN(kWsTarget, "WebSocket: client lagged, resending device snapshot", {"client_id", client_id},
               {"skipped", lagged->skipped});
      // For this client only: the event channel is not involved.
      event = std::make_shared<const state::StateEvent>(state::DeviceList{state->list_devices()});
    } else {
      break;  // the channel closed
    }
    ++events_forwarded;
    boost::system::error_code ec;
    co_await ws->async_write(asio::buffer(event->json()), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      VLZ_DEBUG(kWsTarget, "WebSocket: send failed (client gone)", {"client_id", client_id},
                {"events_forwarded", events_forwarded});
      break;
    }
  }
  co_return events_forwarded;
}

}  // namespace vlz::web
