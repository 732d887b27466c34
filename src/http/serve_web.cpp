/*
 * Runs the web server. It binds a TCP listener on every IPv4 address at the given port, then
 * accepts connections in a loop, giving each its own strand and a detached coroutine that serves
 * HTTP through serve_http_connection. One read-only router context, built before the loop, is
 * shared by every connection. The loop returns, with an error, only when an accept is aborted.
 */
#include "http/serve_web.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "util/endpoint_text.hpp"

namespace vlz::http {
namespace {

using asio::ip::tcp;

// Sockets must not leak into programs the process starts (the desktop's URL opener).
void close_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // When F_GETFD fails the descriptor is left as it is.
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Empty when the system does not say.
std::string machine_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back and the buffer starts zeroed, so the name stays terminated even when
  // gethostname truncates it.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool skippable_accept_error(const boost::system::error_code& ec) {
  // Each of these concerns one client that gave up before its accept finished, so the loop moves
  // on at once without logging.
  return ec == asio::error::connection_aborted || ec == asio::error::connection_refused ||
         ec == asio::error::connection_reset;
}

}  // namespace

Result<tcp::acceptor, std::error_code> bind_listener(const asio::any_io_executor& executor,
                                                     const tcp::endpoint& endpoint) {
  tcp::acceptor acceptor(executor);
  boost::system::error_code ec;
  if (acceptor.open(endpoint.protocol(), ec); ec) return fail(std::error_code(ec));
  // Marked right after open, before the socket is bound or listens.
  close_on_exec(acceptor.native_handle());
  // reuse_address lets a restarted process bind the port while connections of an earlier run still
  // linger in TIME_WAIT.
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return fail(std::error_code(ec));
  if (acceptor.bind(endpoint, ec); ec) return fail(std::error_code(ec));
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return fail(std::error_code(ec));
  return acceptor;
}

asio::awaitable<Result<void>> run_listener(tcp::acceptor acceptor, std::shared_ptr<state::AppState> state,
                                           AssetTable assets, WsHandOver hand_over, WebServerOptions options) {
  // Built once; every connection holds the shared pointer, so the context stays alive while
  // connections run.
  const auto context =
      std::make_shared<const RouterContext>(RouterContext{std::move(state), assets, std::move(options.machine_name)});
  boost::system::error_code ec;
  const auto local = acceptor.local_endpoint(ec);
  VLZ_INFO("vl_zaderivezu::web", "Web server listening — PWA available on LAN", {"address", util::endpoint_text(local)});

  asio::steady_timer retry_timer(acceptor.get_executor());
  for (;;) {
    // Each accepted socket gets a fresh strand, so the steps of one connection, and later of its
    // WebSocket side, never run on two threads at once.
    tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()),
                                                        asio::redirect_error(asio::use_awaitable, ec));
    // operation_aborted means the acceptor was closed or cancelled, and it is the only way out of
    // the loop.
    if (ec == asio::error::operation_aborted) co_return fail(ec.message());
    if (ec) {
      if (skippable_accept_error(ec)) continue;
      VLZ_ERROR(log::kHttpServerTarget, "accept error", {"error", ec.message()});
      // Any other accept error waits one second before the next try, so a lasting failure does not
      // spin the loop.
      retry_timer.expires_after(std::chrono::seconds(1));
      co_await retry_timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    close_on_exec(socket.native_handle());
    // Events and answers are small writes; waiting for the peer's delayed ACK would add ~40 ms.
    socket.set_option(tcp::no_delay(true), ec);
    const auto remote = socket.remote_endpoint(ec);
    if (ec) continue;  // gone between accept and here
    const auto executor = socket.get_executor();
    auto connection = serve_http_connection(boost::beast::tcp_stream(std::move(socket)), context, hand_over, remote,
                                            options.deadlines);
    // Spawned on the socket's strand executor, so the connection starts inside its strand; the
    // accept loop does not wait for it.
    asio::co_spawn(executor, std::move(connection), log::detached("HTTP connection"));
  }
}

asio::awaitable<Result<void>> serve_web(std::shared_ptr<state::AppState> state, std::uint16_t port, AssetTable assets,
                                        WsHandOver hand_over) {
  const auto executor = co_await asio::this_coro::executor;
  auto acceptor = bind_listener(executor, tcp::endpoint(asio::ip::address_v4::any(), port));
  if (!acceptor) co_return fail(acceptor.error().message());
  // The deadlines are the HttpDeadlines defaults: 15 s idle, 30 s for each request.
  co_return co_await run_listener(std::move(*acceptor), std::move(state), assets, std::move(hand_over),
                                  WebServerOptions{.machine_name = machine_host_name(), .deadlines = {}});
}

}  // namespace vlz::http
