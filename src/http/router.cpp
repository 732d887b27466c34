/*
 * Routes one request. The origin check runs first for every path; then the path is matched, the
 * method checked against the route, and the request sent to a REST handler, the WebSocket
 * handshake check or the embedded front-end. Only the activation route suspends, while its handler
 * waits for the switch.
 */
#include "http/router.hpp"

#include "http/asset_handler.hpp"
#include "http/origin_gate.hpp"
#include "http/percent_decode.hpp"
#include "http/responses.hpp"
#include "http/rest_handlers.hpp"
#include "http/routes.hpp"
#include "http/ws_handshake.hpp"
#include "util/unicode.hpp"

namespace vlz::http {
namespace {

asio::awaitable<Response> activate(const RouterContext& context, std::string_view raw_name, std::string_view client) {
  // The name is decoded before the UTF-8 check, so "%FF" is refused with 400 while "%C3%A9" passes
  // as é.
  std::string name = percent_decode(raw_name);
  if (!unicode::is_valid_utf8(name)) {
    co_return text_response(beast_http::status::bad_request, "Invalid URL: Invalid UTF-8 in `name`");
  }
  co_return co_await handle_activate_interface(*context.state, std::move(name), std::string(client));
}

}  // namespace

asio::awaitable<Routed> route_request(const Request& request, const RouterContext& context, std::string_view client) {
  // A rejected origin gets its 403 before the method is looked at, so a cross-origin client never
  // sees a 405.
  if (auto rejected = check_origin(request, client, context.machine_name)) co_return std::move(*rejected);

  const std::string_view target = from_beast(request.target());
  // The query and any absolute-form prefix are dropped before matching, so "/api/state?x=1" routes
  // as State.
  const RouteMatch match = match_route(request_path(target));
  // /ws answers HEAD like GET: the handshake check refuses it with its own 405.
  if (!accepts_method(match.route, from_beast(request.method_string()))) {
    co_return method_not_allowed(allowed_methods(match.route));
  }

  switch (match.route) {
    case Route::Interfaces:
      co_return handle_get_interfaces(*context.state, client);
    case Route::ActivateInterface:
      co_return co_await activate(context, match.name, client);
    case Route::Devices:
      co_return handle_get_devices(*context.state, client);
    case Route::State:
      co_return handle_get_state(*context.state, client);
    case Route::WebSocket:
      if (auto rejected = check_ws_handshake(request)) co_return std::move(*rejected);
      co_return UpgradeToWebSocket{};
    case Route::Fallback:
      break;
  }
  // The fallback is handed the raw target, query included, and only GET and HEAD get this far.
  co_return serve_frontend_asset(context.assets, target);
}

}  // namespace vlz::http
