#pragma once
// The transport under a client's WebSocket. Reads pass through to the TCP stream. The WebSocket
// layer's handshake answer is held back until release_answer(), which sends it without the Server
// header that the layer adds after every hook of its own has run; every later write of the layer
// (greeting frames, pongs, the close frame) goes whole into the client's link on the hot thread,
// the one queue of everything sent on the connection, and is reported done once all of it has
// gone. The layer may hand one message over in several writes (Asio slices a long one); they go
// out in order, each whole, and no event comes between them: the link writes the session's events
// only once its greeting has gone, and from then on the layer writes control frames alone, each
// short enough for one write. Which write is the close frame is never read from its bytes: the
// layer marks itself closing before it hands over its close frame, and writes nothing after it.
// The layer's writes start at most once a tick after a burst (write_pace.hpp): a client that sends
// pings as fast as it can gets its pongs at a bounded rate, and the hot thread writes no more.
// Owned by its connection's strand, like the WebSocket stream above it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "util/asio.hpp"
#include "ws/client_link.hpp"
#include "ws/write_pace.hpp"

namespace vlz::ws {

// The answer without its Server header lines; the status line, every other header and whatever
// follows the header block stay byte for byte. Pure; any thread.
std::string without_server_header(std::string_view answer);

class LinkTransport {
 public:
  using executor_type = boost::beast::tcp_stream::executor_type;

  LinkTransport(boost::beast::tcp_stream stream, std::shared_ptr<ClientLink> link)
      : next_(std::move(stream)), link_(std::move(link)), write_timer_(next_.get_executor()) {}

  executor_type get_executor() { return next_.get_executor(); }
  boost::beast::tcp_stream& next_layer() { return next_; }
  const boost::beast::tcp_stream& next_layer() const { return next_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  const std::shared_ptr<ClientLink>& link() const { return link_; }
  // Tells the transport how to ask the layer above whether it has begun to close: a write handed
  // over once it has is the close frame, and no event may follow it.
  void closing_when(std::function<bool()> closing) { closing_ = std::move(closing); }

  // Until the answer is released, a write is kept and reported done, as a socket would report it.
  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const ConstBuffers& data) {
          if (!holding_) {
            std::vector<asio::const_buffer> pieces(asio::buffer_sequence_begin(data), asio::buffer_sequence_end(data));
            const bool closes = closing_ && closing_();
            after_pace(std::move(handler), [this, pieces = std::move(pieces), closes](auto h) mutable {
              const auto executor = asio::get_associated_executor(h, next_.get_executor());
              link_->write(std::move(pieces), ClientLink::WriteDone(asio::bind_executor(executor, std::move(h))),
                           closes);
            });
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
  // Starts the write now, with `handler`, or once the pace lets it; a wait cut short (the stream is
  // going) completes the handler with its error, touching nothing of the stream.
  template <class Handler, class Start>
  void after_pace(Handler handler, Start start) {
    const auto now = WritePace::Clock::now();
    const auto at = writes_.book(now);
    if (at <= now) {
      start(std::move(handler));
      return;
    }
    write_timer_.expires_at(at);
    write_timer_.async_wait([executor = next_.get_executor(), handler = std::move(handler),
                             start = std::move(start)](const boost::system::error_code& ec) mutable {
      if (ec) {
        asio::post(executor, boost::beast::bind_front_handler(std::move(handler), ec, std::size_t{0}));
        return;
      }
      start(std::move(handler));
    });
  }

  boost::beast::tcp_stream next_;
  std::shared_ptr<ClientLink> link_;
  std::function<bool()> closing_;
  bool holding_ = true;
  std::string held_;
  // The greeting's frames go at once, the pongs one a tick.
  WritePace writes_{kWriteTick, kWriteBurst};
  asio::steady_timer write_timer_;
};

// Closing the WebSocket ends its transport as it would end the TCP stream.
void teardown(boost::beast::role_type role, LinkTransport& stream, boost::system::error_code& ec);

template <class Handler>
void async_teardown(boost::beast::role_type role, LinkTransport& stream, Handler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace vlz::ws
