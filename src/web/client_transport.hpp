#pragma once
// The transport under a client's WebSocket. Reads and writes pass through to the TCP stream, but
// the WebSocket layer's handshake answer is held back until release_answer(), which sends it
// without the Server header that the layer adds after every hook of its own has run. Owned by its
// session's strand, like the WebSocket stream above it.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "util/asio.hpp"

namespace vlz::web {

// The answer without its Server header lines; the status line, every other header and whatever
// follows the header block stay byte for byte. Pure; any thread.
std::string without_server_header(std::string_view answer);

class HandshakeStream {
 public:
  using executor_type = boost::beast::tcp_stream::executor_type;

  explicit HandshakeStream(boost::beast::tcp_stream stream) : next_(std::move(stream)) {}

  executor_type get_executor() { return next_.get_executor(); }
  boost::beast::tcp_stream& next_layer() { return next_; }
  const boost::beast::tcp_stream& next_layer() const { return next_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  // Until the answer is released, a write is kept and reported done, as a socket would report it.
  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const ConstBuffers& data) {
          if (!holding_) {
            next_.async_write_some(data, std::move(handler));
            return;
          }
          const std::size_t size = asio::buffer_size(data);
          const std::size_t before = held_.size();
          held_.resize(before + size);
          asio::buffer_copy(asio::buffer(held_.data() + before, size), data);
          asio::post(next_.get_executor(),
                     boost::beast::bind_front_handler(std::move(handler), boost::system::error_code(), size));
        },
        token, buffers);
  }

  // Sends what the handshake wrote, without its Server header, and lets every later write through.
  asio::awaitable<boost::system::error_code> release_answer();

 private:
  boost::beast::tcp_stream next_;
  bool holding_ = true;
  std::string held_;
};

// Closing the WebSocket ends its transport as it would end the TCP stream.
void teardown(boost::beast::role_type role, HandshakeStream& stream, boost::system::error_code& ec);

template <class Handler>
void async_teardown(boost::beast::role_type role, HandshakeStream& stream, Handler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace vlz::web
