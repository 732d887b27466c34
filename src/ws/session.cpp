#include "ws/session.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "util/endpoint_text.hpp"
#include "wire/server_message.hpp"
#include "ws/forwarder.hpp"
#include "ws/greeting_rest.hpp"
#include "ws/memory_return.hpp"
#include "ws/receiver.hpp"
#include "ws/shared_device_list.hpp"
#include "ws/ws_counters.hpp"
#include "ws/ws_target.hpp"

namespace vlz::web {
namespace {

// What the session waits for: its two halves. Owned by the session's strand, like the handlers
// that report to it.
struct Halves : std::enable_shared_from_this<Halves> {
  explicit Halves(const asio::any_io_executor& executor) : all_ended(executor, asio::steady_timer::time_point::max()) {}

  // The completion handler of one half, which runs `then` once the half has ended. A half that
  // failed without delivering its count counts 0.
  template <class Then>
  auto on_end(const char* task, std::uint64_t Halves::*count, Then then) {
    return [self = shared_from_this(), report = log::detached(task), count, then = std::move(then)](
               std::exception_ptr error, std::uint64_t n) {
      if (error) report(error);
      (*self).*count = error ? 0 : n;
      then();
      if (--self->running == 0) self->all_ended.cancel();
    };
  }

  int running = 2;
  std::uint64_t events_forwarded = 0;
  std::uint64_t commands_received = 0;
  asio::steady_timer all_ended;
};

// A greeting frame, through the client's link like everything sent on the connection; a failed
// send is ignored, the halves find the dead connection themselves.
asio::awaitable<void> greet(ClientWebSocket& ws, const std::string& text) {
  boost::system::error_code ignored;
  co_await ws.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ignored));
}

// The session itself, on the stream's strand.
asio::awaitable<void> serve_client(std::shared_ptr<ClientWebSocket> ws, std::shared_ptr<state::AppState> state,
                                   std::uint64_t client_id, asio::ip::tcp::endpoint remote) {
  const std::string remote_text = util::endpoint_text(remote);
  const std::uint64_t clients_after_connect = active_clients.fetch_add(1) + 1;
  VLZ_INFO(kWsTarget, "WebSocket: client connected", {"client_id", client_id}, {"remote", remote_text},
           {"active_clients", clients_after_connect});

  const std::shared_ptr<ClientLink> link = ws->next_layer().link();
  // The device list comes with the events published from just before it was read: whatever
  // changes while the greeting goes out follows it, so the client never keeps a device that went
  // offline meanwhile. Clients that come together share one list text. The link takes those events
  // from now on, so a greeting that a slow link takes long to carry leaves the client backed up,
  // with each device's newest state waiting, and not behind.
  SharedDeviceList::Taken list = link->device_lists().take(*state);
  link->attach(std::move(list.events));

  state::StateSnapshot snapshot = state->take_snapshot();
  const std::size_t interfaces_sent = snapshot.interfaces.size();
  auto active = listed_interface(snapshot.interfaces, snapshot.active_interface);
  co_await greet(*ws, *list.text);
  list.text.reset();  // the session lasts as long as its client: it keeps no list text once sent
  // Each message is encoded in a statement of its own: g++ 12 destroys a temporary inside a
  // co_await expression twice.
  std::string frame = wire::serialize_server_message(state::InterfaceList{std::move(snapshot.interfaces)});
  co_await greet(*ws, frame);
  if (active) {
    frame = wire::serialize_server_message(state::InterfaceChanged{std::move(*active)});
    co_await greet(*ws, frame);
  }
  // The names as they are now, after the frames before them went out.
  frame = wire::serialize_server_message(state::ChannelNamesSnapshot{state->channel_names()});
  co_await greet(*ws, frame);
  VLZ_DEBUG(kWsTarget, "WebSocket: initial snapshot sent", {"client_id", client_id}, {"devices_sent", list.devices},
            {"interfaces_sent", interfaces_sent}, {"active_interface", log::debug(snapshot.active_interface)});

  auto executor = co_await asio::this_coro::executor;
  auto halves = std::make_shared<Halves>(executor);
  auto forwarder = run_ws_forwarder(link);
  auto forwarder_ended = halves->on_end("WebSocket forwarder", &Halves::events_forwarded, [] {});
  asio::co_spawn(executor, std::move(forwarder), std::move(forwarder_ended));
  auto receiver = run_ws_receiver(remote_text, ws, state, client_id);
  // Once the client's side has ended nothing can reach it any more: its link ends at once and the
  // connection goes, instead of both waiting for the next event to fail a write.
  auto receiver_ended = halves->on_end("WebSocket receiver", &Halves::commands_received, [link, ws] {
    link->detach();
    boost::system::error_code ignored;
    boost::beast::get_lowest_layer(*ws).socket().close(ignored);
  });
  asio::co_spawn(executor, std::move(receiver), std::move(receiver_ended));
  ws.reset();  // the connection goes with the last of the two halves
  // A link that failed a send leaves the receiver to find the end of the connection itself.
  while (halves->running > 0) {
    boost::system::error_code woken;
    co_await halves->all_ended.async_wait(asio::redirect_error(asio::use_awaitable, woken));
  }

  const std::uint64_t clients_after_disconnect = active_clients.fetch_sub(1) - 1;
  VLZ_INFO(kWsTarget, "WebSocket: client disconnected", {"client_id", client_id}, {"remote", remote_text},
           {"events_forwarded", halves->events_forwarded}, {"commands_received", halves->commands_received},
           {"active_clients", clients_after_disconnect});
  return_freed_memory_soon(executor);
}

}  // namespace

asio::awaitable<void> run_ws_session(std::shared_ptr<ClientWebSocket> ws, std::shared_ptr<state::AppState> state,
                                     std::uint64_t client_id, asio::ip::tcp::endpoint remote) {
  // Everything runs where the stream's reads and writes complete, so none of them has to hop to
  // another strand before its coroutine goes on.
  const auto strand = ws->get_executor();
  auto session = serve_client(std::move(ws), std::move(state), client_id, remote);
  auto ended = asio::co_spawn(strand, std::move(session), asio::use_awaitable);
  co_await std::move(ended);
}

}  // namespace vlz::web
