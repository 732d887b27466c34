// Long messages that Asio hands to the connection's transport in slices: whatever byte starts a
// slice, every message goes out whole and in order, a pong still follows and the close frame comes
// last, as an independent client reads them. Then a real greeting that is sliced so.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/core/flat_buffer.hpp>

#include "unit/ws/strict_ws_client.hpp"
#include "unit/ws/ws_test_support.hpp"
#include "util/hot_thread.hpp"
#include "ws/client_link.hpp"
#include "ws/client_websocket.hpp"

namespace vlz::test {
namespace {

// The most that Asio's composed write hands to a stream's write_some at once.
constexpr std::size_t kSlice = 65536;

std::size_t frame_header_size(std::size_t payload) { return payload < 126 ? 2 : payload <= 0xffff ? 4 : 10; }

// A payload of `size` bytes with `first` at every place where a slice of its frame starts.
std::string sliced_payload(std::size_t size, unsigned char first) {
  std::string payload(size, '\0');
  for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>((i * 31 + 7) & 0xff);
  const std::size_t header = frame_header_size(size);
  for (std::size_t start = kSlice; start < header + size; start += kSlice) payload[start - header] = static_cast<char>(first);
  return payload;
}

// One WebSocket connection served as the program serves it: the stream over its transport and
// link, the link's writes on a hot thread. `serve` runs on the connection once it is upgraded.
class OneConnection {
 public:
  using Serve = std::function<asio::awaitable<void>(ws::ClientWebSocket&)>;

  explicit OneConnection(Serve serve) : acceptor_(io_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
    port = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, run(std::move(serve)), [this](std::exception_ptr error) {
      if (error) failed_ = true;
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  // A test that failed half way leaves the connection waiting: it ends with the context.
  ~OneConnection() {
    io_.stop();
    thread_.join();
  }

  // Waits until the served connection and its link have ended; false if serving threw.
  bool finished() {
    thread_.join();
    thread_ = std::thread([] {});
    return !failed_;
  }

  std::uint16_t port = 0;

 private:
  asio::awaitable<void> run(Serve serve) {
    auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
    auto link = ws::ClientLink::open(hot_.executor(), socket.native_handle(), 1);
    if (!link) throw std::system_error(link.error());
    auto ws = ws::make_client_websocket(boost::beast::tcp_stream(std::move(socket)), *link);
    ws->auto_fragment(false);
    ws->set_option(boost::beast::websocket::stream_base::timeout{boost::beast::websocket::stream_base::none(),
                                                                  boost::beast::websocket::stream_base::none(), false});
    co_await ws->async_accept(asio::use_awaitable);
    if (const auto ec = co_await ws->next_layer().release_answer()) throw boost::system::system_error(ec);
    co_await serve(*ws);
    (*link)->detach();
    auto wait_for_end = [link = *link](auto handler) { link->on_end(ws::ClientLink::Ended(std::move(handler))); };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::uint64_t)>(std::move(wait_for_end),
                                                                                        asio::use_awaitable);
  }

  util::HotThread hot_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  bool failed_ = false;
};

TEST(WsWriteSlices, EveryByteAtEverySliceStartGoesOutWholeAndInOrder) {
  // Around each boundary: a frame that ends at it, one that crosses it by a byte, one whose
  // boundary falls on its last byte, with every length form that long frames take.
  const std::vector<std::size_t> sizes = {65532, 65533, 65535, 65536, 131062, 131063, 200000};
  std::vector<std::string> messages;
  for (const std::size_t size : sizes) {
    for (unsigned b = 0; b < 256; ++b) messages.push_back(sliced_payload(size, static_cast<unsigned char>(b)));
  }

  OneConnection server([&](ws::ClientWebSocket& ws) -> asio::awaitable<void> {
    ws.binary(true);
    for (const auto& message : messages) co_await ws.async_write(asio::buffer(message), asio::use_awaitable);
    // The client's ping is answered while this waits for its next message.
    boost::beast::flat_buffer buffer;
    co_await ws.async_read(buffer, asio::use_awaitable);
    co_await ws.async_close(boost::beast::websocket::close_code::normal, asio::use_awaitable);
  });

  StrictWsClient client(server.port);
  ASSERT_EQ(client.fault(), std::nullopt);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto frame = client.next();
    ASSERT_EQ(frame.kind, StrictWsClient::Kind::binary)
        << "message " << i << " of " << messages[i].size() << " bytes, byte " << i % 256 << " at its slice starts: "
        << frame.payload;
    ASSERT_TRUE(frame.payload == messages[i]) << "message " << i << " of " << messages[i].size() << " bytes";
  }
  client.send(StrictWsClient::kPing, "p");
  const auto pong = client.next();
  EXPECT_EQ(pong.kind, StrictWsClient::Kind::pong) << pong.payload;
  EXPECT_EQ(pong.payload, "p");
  client.send(StrictWsClient::kText, "{}");
  const auto close = client.next();
  ASSERT_EQ(close.kind, StrictWsClient::Kind::close) << close.payload;
  client.send(StrictWsClient::kClose, std::string("\x03\xe8", 2));
  client.shut_down_sending();
  EXPECT_EQ(client.next().kind, StrictWsClient::Kind::end);
  EXPECT_TRUE(server.finished());
}

// A greeting whose ChannelNamesSnapshot has a slice start at a byte that is the opcode of a close
// frame, as long names give it: the client still gets the whole greeting, then events and pongs.
TEST(WsWriteSlices, AGreetingSlicedAtAnyByteReachesTheClientWithWhatFollows) {
  WsServer server;
  // Names of 17 devices of 64 channels, as long as it takes to put a byte whose low four bits are
  // a close frame's opcode (an x is one) where the snapshot's second slice starts.
  std::string snapshot;
  for (std::size_t length = 56; length < 72; ++length) {
    config::ChannelNames names;
    for (int device = 0; device < 17; ++device) {
      for (std::uint64_t channel = 0; channel < 64; ++channel) {
        names["device-" + std::to_string(device)][channel] = std::string(length, 'x');
      }
    }
    server.state->replace_channel_names(std::move(names));
    snapshot = wire::serialize_server_message(state::ChannelNamesSnapshot{server.state->channel_names()});
    if ((snapshot[kSlice - frame_header_size(snapshot.size())] & 0x0f) == 0x8) break;
  }
  ASSERT_EQ(snapshot[kSlice - frame_header_size(snapshot.size())] & 0x0f, 0x8);

  StrictWsClient client(server.port);
  ASSERT_EQ(client.fault(), std::nullopt);
  std::vector<std::string> greeting;
  for (int i = 0; i < 3; ++i) {
    const auto frame = client.next();
    ASSERT_EQ(frame.kind, StrictWsClient::Kind::text) << frame.payload;
    greeting.push_back(frame.payload);
  }
  EXPECT_TRUE(greeting[0].starts_with(R"({"type":"DeviceList",)"));
  EXPECT_TRUE(greeting[1].starts_with(R"({"type":"InterfaceList",)"));
  EXPECT_EQ(nlohmann::json::parse(greeting[2]), nlohmann::json::parse(snapshot));

  server.state->publish(numbered(7));
  const auto event = client.next();
  ASSERT_EQ(event.kind, StrictWsClient::Kind::text) << event.payload;
  EXPECT_EQ(channel_of(event.payload), 7u);
  client.send(StrictWsClient::kPing, "");
  EXPECT_EQ(client.next().kind, StrictWsClient::Kind::pong);
}

}  // namespace
}  // namespace vlz::test
