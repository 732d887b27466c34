/*
 * Decides whether a request for /ws may be handed over as a WebSocket upgrade: check_ws_handshake
 * tests the method, Connection, Upgrade, version, key and HTTP version in that order, and returns
 * the first failure as a small plain-text response built by rejection, or nullopt when every check
 * passes.
 */
#include "http/ws_handshake.hpp"

#include <string>
#include <string_view>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace vlz::http {
namespace {

namespace beast = boost::beast;

// Echoes the request's HTTP version and keep-alive so the connection can carry on after the
// rejection; prepare_payload sets the Content-Length from the body.
Response rejection(const Request& request, beast_http::status status, std::string_view text) {
  Response response{status, request.version()};
  response.set(beast_http::field::content_type, "text/plain; charset=utf-8");
  response.keep_alive(request.keep_alive());
  response.body() = std::string(text);
  response.prepare_payload();
  return response;
}

}  // namespace

std::optional<Response> check_ws_handshake(const Request& request) {
  if (request.method() != beast_http::verb::get) {
    return rejection(request, beast_http::status::method_not_allowed, "Request method must be `GET`");
  }
  // token_list reads a comma-separated list, so "keep-alive, Upgrade" passes as well as a lone
  // "upgrade".
  if (!beast_http::token_list(request[beast_http::field::connection]).exists("upgrade")) {
    return rejection(request, beast_http::status::bad_request, "Connection header did not include 'upgrade'");
  }
  if (!beast::iequals(request[beast_http::field::upgrade], "websocket")) {
    return rejection(request, beast_http::status::bad_request, "`Upgrade` header did not include 'websocket'");
  }
  // An exact string compare: only "13" passes, and an absent header reads as empty and fails.
  if (request[beast_http::field::sec_websocket_version] != "13") {
    return rejection(request, beast_http::status::bad_request, "`Sec-WebSocket-Version` header did not include '13'");
  }
  if (request.find(beast_http::field::sec_websocket_key) == request.end()) {
    return rejection(request, beast_http::status::bad_request, "`Sec-WebSocket-Key` header missing");
  }
  // HTTP/1.0 has no protocol switch: its Upgrade header is ignored.
  if (request.version() < 11) {
    return rejection(request, beast_http::status::upgrade_required,
                     "WebSocket request couldn't be upgraded since no upgrade state was present");
  }
  return std::nullopt;
}

}  // namespace vlz::http
