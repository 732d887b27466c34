#pragma once
// The LAN web server: REST, /ws and the embedded front-end on one TCP port of every IPv4
// address. Started once and never restarted; an interface switch does not concern it.
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "http/asset_table.hpp"
#include "http/http_connection.hpp"
#include "http/ws_hand_over.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::http {

// Opens, binds and listens: IPv4, close-on-exec, address reuse, the system's largest backlog.
// The error is the operating system's (address in use, permission refused).
Result<asio::ip::tcp::acceptor, std::error_code> bind_listener(const asio::any_io_executor& executor,
                                                               const asio::ip::tcp::endpoint& endpoint);

// What the server takes from its surroundings beyond its state and files.
struct WebServerOptions {
  std::string machine_name;  // this machine's host name, for the cross-origin check
  HttpDeadlines deadlines;
};

// Logs "Web server listening — PWA available on LAN" with the bound address, then accepts for
// ever: every connection is served by a task of its own on a strand of its own, within the
// options' deadlines; a request for /ws that passes the handshake checks goes to `hand_over` with its
// connection. An aborted, refused or reset accept is skipped; any other accept failure is logged and
// accepting resumes after a second. Returns only when the listener is closed under it.
asio::awaitable<Result<void>> run_listener(asio::ip::tcp::acceptor acceptor, std::shared_ptr<state::AppState> state,
                                           AssetTable assets, WsHandOver hand_over, WebServerOptions options = {});

// Binds 0.0.0.0:port and serves, with this machine's host name and the usual deadlines. Returns
// only with an error, the operating system's text, at once when the bind fails (the listening
// event is then not logged).
asio::awaitable<Result<void>> serve_web(std::shared_ptr<state::AppState> state, std::uint16_t port, AssetTable assets,
                                        WsHandOver hand_over);

}  // namespace vlz::http
