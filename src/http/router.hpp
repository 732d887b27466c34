#pragma once
// The web server's router: the cross-origin check first, then the exact route table with its
// method tables, the 405 answers and the front-end fallback. Any worker thread; the context is
// built once and only read.
#include <memory>
#include <string>
#include <string_view>

#include "http/asset_table.hpp"
#include "http/http_types.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"

namespace vlz::http {

struct RouterContext {
  std::shared_ptr<state::AppState> state;
  AssetTable assets;
  std::string machine_name;  // this machine's host name, for the cross-origin check
};

// The answer to one request from the client at address `client`, or the hand-over of its
// connection to the WebSocket side (a GET for /ws that passed the handshake checks). Completes at
// once but for an interface activation, which waits for its switch. The request and the context
// must outlive the wait.
asio::awaitable<Routed> route_request(const Request& request, const RouterContext& context, std::string_view client);

}  // namespace vlz::http
