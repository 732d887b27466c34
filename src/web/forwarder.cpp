#include "web/forwarder.hpp"

#include <utility>
#include <variant>

#include "log/log.hpp"
#include "web/ws_target.hpp"

namespace vlz::web {
namespace {

// What one result of the event receiver sends: the published event, or after a lag the device
// list for this client alone (the event channel is not involved). Null when forwarding ends: the
// channel closed or the client went away; and for a receiver with nothing ready.
template <class Next>
state::SharedEvent to_send(Next& next, const state::AppState& state, std::uint64_t client_id) {
  if (auto* published = std::get_if<state::SharedEvent>(&next)) return std::move(*published);
  if (auto* lagged = std::get_if<util::Lagged>(&next)) {
    VLZ_WARN(kWsTarget, "WebSocket: client lagged, resending device snapshot", {"client_id", client_id},
             {"skipped", lagged->skipped});
    return std::make_shared<const state::StateEvent>(state::DeviceList{state.list_devices()});
  }
  return nullptr;
}

}  // namespace

asio::awaitable<std::uint64_t> run_ws_forwarder(std::shared_ptr<WsStream> ws,
                                                util::Broadcast<state::SharedEvent>::Receiver events,
                                                std::shared_ptr<state::AppState> state, std::uint64_t client_id,
                                                util::CancellationToken client_gone) {
  std::uint64_t events_forwarded = 0;
  while (true) {
    auto next = co_await events.recv(client_gone);
    state::SharedEvent event = to_send(next, *state, client_id);
    if (!event) co_return events_forwarded;
    // Then every event that is ready, back to back, without waiting on the channel in between.
    // Each is taken just before its write, so a client that falls behind meanwhile lags as it
    // would one event at a time.
    while (true) {
      ++events_forwarded;
      boost::system::error_code ec;
      co_await ws->async_write(asio::buffer(event->json()), asio::redirect_error(asio::use_awaitable, ec));
      // A write cut short because the client's side ended is no failed send of ours.
      if (client_gone.is_cancelled()) co_return events_forwarded;
      if (ec) {
        VLZ_DEBUG(kWsTarget, "WebSocket: send failed (client gone)", {"client_id", client_id},
                  {"events_forwarded", events_forwarded});
        co_return events_forwarded;
      }
      auto ready = events.try_recv();
      if (std::holds_alternative<util::Empty>(ready)) break;
      event = to_send(ready, *state, client_id);
      if (!event) co_return events_forwarded;
    }
  }
}

}  // namespace vlz::web
