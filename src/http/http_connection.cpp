#include "http/http_connection.hpp"

#include <string>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

namespace vlz::http {
namespace {

namespace beast = boost::beast;

// The first read of a request takes what has come, up to this much.
constexpr std::size_t kFirstRead = 4096;

// Writes one answer; a HEAD answer carries the GET answer's status and headers, Content-Length
// included, and no body.
template <class Body>
asio::awaitable<beast::error_code> write_response(beast::tcp_stream& stream, beast_http::response<Body>& response,
                                                  unsigned version, bool keep_alive, bool head) {
  response.version(version);
  response.keep_alive(keep_alive);
  response.prepare_payload();
  beast::error_code ec;
  if (head) {
    beast_http::response_serializer<Body> serializer(response);
    co_await beast_http::async_write_header(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
  } else {
    co_await beast_http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return ec;
}

}  // namespace

asio::awaitable<void> serve_http_connection(beast::tcp_stream stream, std::shared_ptr<const RouterContext> context,
                                            WsHandOver hand_over, asio::ip::tcp::endpoint remote,
                                            HttpDeadlines deadlines) {
  const std::string client = remote.address().to_string();
  beast::flat_buffer buffer;
  for (;;) {
    beast::error_code ec;
    // Bytes of the next request may have come with the last one; otherwise wait for its first.
    if (buffer.size() == 0) {
      stream.expires_after(deadlines.idle);
      const std::size_t received = co_await stream.async_read_some(buffer.prepare(kFirstRead),
                                                                   asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      buffer.commit(received);
    }
    stream.expires_after(deadlines.request);
    beast_http::request_parser<beast_http::string_body> parser;
    parser.header_limit(kRequestHeaderLimit);
    parser.body_limit(kRequestBodyLimit);
    co_await beast_http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    // A client that went away, sent something unreadable or took too long ends its own
    // connection, silently.
    if (ec) break;
    // An answer goes out at the pace its client reads it.
    stream.expires_never();

    // The parser weighs every Connection header, the message only its first.
    const bool keep_alive = parser.keep_alive();
    Request request = parser.release();
    Routed routed = co_await route_request(request, *context, client);
    if (std::holds_alternative<UpgradeToWebSocket>(routed)) {
      hand_over(std::move(stream), std::move(buffer), std::move(request), remote);
      co_return;
    }

    const bool head = request.method() == beast_http::verb::head;
    if (auto* response = std::get_if<Response>(&routed)) {
      ec = co_await write_response(stream, *response, request.version(), keep_alive, head);
    } else {
      ec = co_await write_response(stream, std::get<AssetResponse>(routed), request.version(), keep_alive, head);
    }
    if (ec || !keep_alive) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace vlz::http
