/*
 * Runs kClients Beast WebSocket clients on one io_context. Each client connects and handshakes
 * synchronously in the constructor, then reads frames in a chain of async reads. Each frame is
 * counted in the client's own slot of `Shared::received`, as an event when it starts with
 * kEventPrefix and as another frame otherwise. Worker threads start only after every client is
 * connected. The destructor posts a socket close to each client's strand, which ends its read
 * chain, so the threads' `run()` calls return and can be joined.
 */
#include "fanout_clients.hpp"

#include <string_view>
#include <utility>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "util/asio.hpp"

namespace vlz::bench {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Owned by its strand.
class Client : public std::enable_shared_from_this<Client> {
 public:
  // The stream runs on its own strand, so its handlers never run at the same time on different
  // worker threads.
  Client(asio::io_context& io, Shared& shared, std::size_t index)
      : ws_(asio::make_strand(io)), shared_(shared), index_(index) {}

  void connect(std::uint16_t port) {
    beast::get_lowest_layer(ws_).connect({asio::ip::make_address_v4("127.0.0.1"), port});
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws");
  }
  void start() { read_next(); }
  void close() {
    // The close is posted to the strand, so it cannot run while a read handler is running on
    // another thread.
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

 private:
  void read_next() {
    // `self` keeps the client alive while a read is pending. Any error, including the one from
    // `close()`, ends the chain, and the last reference goes with it.
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const auto data = self->buffer_.cdata();
      const std::string_view frame(static_cast<const char*>(data.data()), data.size());
      auto& counts = self->shared_.received[self->index_];
      auto& counter = frame.starts_with(kEventPrefix) ? counts.events : counts.others;
      // The release pairs with the acquire loads in `Shared::slowest`.
      counter.fetch_add(1, std::memory_order_release);
      // `async_read` appends to the buffer, so it must be emptied before the next frame arrives.
      self->buffer_.clear();
      self->read_next();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  Shared& shared_;
  std::size_t index_;
};

}  // namespace

struct FanoutClients::Impl {
  asio::io_context io;
  std::vector<std::shared_ptr<Client>> clients;
  std::vector<std::thread> threads;
};

FanoutClients::FanoutClients(Shared& shared, std::uint16_t port, std::size_t threads)
    : impl_(std::make_unique<Impl>()) {
  for (std::size_t i = 0; i < kClients; ++i) {
    auto client = std::make_shared<Client>(impl_->io, shared, i);
    client->connect(port);
    client->start();
    impl_->clients.push_back(std::move(client));
  }
  // The connects are synchronous and need no running `io`, so threads start only once all clients
  // are reading.
  for (std::size_t i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

FanoutClients::~FanoutClients() {
  for (auto& client : impl_->clients) client->close();
  for (auto& t : impl_->threads) t.join();
}

}  // namespace vlz::bench
