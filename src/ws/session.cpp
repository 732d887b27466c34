#include "ws/session.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "util/endpoint_text.hpp"
#include "ws/greeting_rest.hpp"
#include "ws/link_end.hpp"
#include "ws/memory_return.hpp"
#include "ws/receiver.hpp"
#include "ws/shared_device_list.hpp"
#include "ws/ws_counters.hpp"
#include "ws/ws_target.hpp"

namespace vlz::ws {
namespace {

// What the session waits for: its two halves. Owned by the connection's strand, like the handlers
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

}  // namespace

asio::awaitable<void> run_ws_session(std::shared_ptr<ClientWebSocket> ws, std::shared_ptr<LinkFlusher> flusher,
                                     std::shared_ptr<state::AppState> state, std::uint64_t client_id,
                                     asio::ip::tcp::endpoint remote) {
  const std::string remote_text = util::endpoint_text(remote);
  const std::uint64_t clients_after_connect = active_clients.fetch_add(1) + 1;
  VLZ_INFO(kWsTarget, "WebSocket: client connected", {"client_id", client_id}, {"remote", remote_text},
           {"active_clients", clients_after_connect});

  const std::shared_ptr<ClientLink> link = ws->next_layer().link();
  // The device list comes with the events published from just before it was read: whatever
  // changes while the greeting goes out follows it, so the client never keeps a device that went
  // offline meanwhile. Clients that come together share one list text. The flusher has the link
  // take those events from now on, so a greeting that a slow link takes long to carry leaves the
  // client backed up, with each device's newest state waiting, and not behind.
  SharedDeviceList::Taken list = flusher->device_lists().take(*state);
  flusher->attach(link, std::move(list.events));

  const GreetingRest rest = greeting_rest(*state);
  co_await greet(*ws, *list.text);
  list.text.reset();  // the session lasts as long as its client: it keeps no list text once sent
  for (const std::string& text : rest.texts) co_await greet(*ws, text);
  VLZ_DEBUG(kWsTarget, "WebSocket: initial snapshot sent", {"client_id", client_id}, {"devices_sent", list.devices},
            {"interfaces_sent", rest.interfaces}, {"active_interface", log::debug(rest.active_interface)});

  // The greeting has been handed over: the link's events follow it.
  link->forward();
  auto executor = co_await asio::this_coro::executor;
  auto halves = std::make_shared<Halves>(executor);
  auto link_end = await_link_end(link);
  auto link_ended = halves->on_end("WebSocket link end", &Halves::events_forwarded, [] {});
  asio::co_spawn(executor, std::move(link_end), std::move(link_ended));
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

}  // namespace vlz::ws
