// The reference: a minimal Beast WebSocket broadcaster in the manner of Beast's chat-multi example.
// Each session owns its stream on a strand with a queue of shared, pre-encoded frames and one
// write at a time; broadcasting posts the frame to every session.
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "fanout_shared.hpp"
#include "util/asio.hpp"

namespace vlz::bench {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Frame = std::shared_ptr<const std::string>;

// Owned by its strand.
class Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(asio::ip::tcp::socket socket) : ws_(std::move(socket)) {
    ws_.auto_fragment(false);
    ws_.text(true);
  }

  template <class OnOpen>
  void open(OnOpen on_open) {
    ws_.async_accept([self = shared_from_this(), on_open](beast::error_code ec) {
      if (!ec) on_open(self);
    });
  }

  // Any thread.
  void send(Frame frame) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
      self->queue_.push_back(std::move(frame));
      if (self->queue_.size() == 1) self->write_next();
    });
  }

 private:
  void write_next() {
    ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write_next();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::deque<Frame> queue_;
};

// Thread-safe: the open sessions.
class Hub {
 public:
  void add(std::shared_ptr<Session> session) {
    std::lock_guard lock(mutex_);
    sessions_.push_back(std::move(session));
  }
  void broadcast(const Frame& frame) {
    std::lock_guard lock(mutex_);
    for (auto& session : sessions_) session->send(frame);
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Session>> sessions_;
};

void accept_next(asio::io_context& io, asio::ip::tcp::acceptor& acceptor, Hub& hub) {
  acceptor.async_accept(asio::make_strand(io), [&io, &acceptor, &hub](beast::error_code ec, asio::ip::tcp::socket s) {
    if (ec) return;
    std::make_shared<Session>(std::move(s))->open([&hub](std::shared_ptr<Session> session) {
      hub.add(std::move(session));
    });
    accept_next(io, acceptor, hub);
  });
}

}  // namespace

void run_reference_server(Shared& shared, std::size_t threads) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  shared.port = acceptor.local_endpoint().port();
  Hub hub;
  accept_next(io, acceptor, hub);
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < threads; ++i) workers.emplace_back([&io] { io.run(); });

  // Encoded before the clock starts, as many distinct frames as the program's channel holds.
  std::vector<Frame> frames;
  const std::string text = wire::serialize_server_message(sample_event());
  for (int i = 0; i < 256; ++i) frames.push_back(std::make_shared<const std::string>(text));

  wait_for(shared.start);
  const std::uint64_t events = shared.events.load();
  for (std::uint64_t n = 0; n < events; ++n) {
    if (!wait_for_window(shared, n)) break;
    hub.broadcast(frames[n % frames.size()]);
  }
  wait_for(shared.stop);
  io.stop();
  for (auto& t : workers) t.join();
}

}  // namespace vlz::bench
