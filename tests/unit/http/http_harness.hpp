#pragma once
// The web server on 127.0.0.1 (an ephemeral port) over an AppState wired to fakes (a fixed
// interface list, recorded configuration saves, a manual clock), run by two threads as in the
// program; and a raw HTTP client that sends exactly the bytes a test writes.
#include <gtest/gtest.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "config/config_file.hpp"
#include "http/serve_web.hpp"
#include "state/app_state.hpp"
#include "support/manual_clock.hpp"
#include "support/sample_devices.hpp"
#include "unit/http/asset_fixture.hpp"
#include "util/hot_thread.hpp"
#include "ws/ws_service.hpp"

namespace vlz::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  unsigned status = 0;
  Headers headers;  // in the order they came
  std::string body;
  std::string after_body;  // bytes that came after the answer (a HEAD answer must have none)

  // The first header of that name, ASCII case ignored.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size()))) return v;
    }
    return std::nullopt;
  }
  std::vector<std::string> header_names() const {
    std::vector<std::string> names;
    for (const auto& h : headers) names.push_back(h.first);
    return names;
  }
};

// "METHOD target HTTP/1.1", the headers as given, "Connection: close" unless `keep_alive`, and
// the body with its Content-Length.
inline std::string http_request(std::string_view method, std::string_view target, const Headers& headers = {},
                                std::string_view body = {}, bool keep_alive = false) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!keep_alive) text += "Connection: close\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + std::string(body);
}

// Reads one answer from `bytes`, starting at `offset`, which moves past it.
inline HttpReply parse_reply(const std::string& bytes, std::size_t& offset, bool head) {
  beast_http::response_parser<beast_http::string_body> parser;
  parser.skip(head);
  parser.body_limit(boost::none);
  parser.eager(true);
  boost::system::error_code ec;
  while (!parser.is_done()) {
    offset += parser.put(asio::buffer(bytes.data() + offset, bytes.size() - offset), ec);
    if (ec == beast_http::error::need_more) {
      // Everything was offered: the answer is cut short, or ends with the connection.
      parser.put_eof(ec);
      break;
    }
    if (ec) break;
  }
  EXPECT_TRUE(parser.is_done()) << "no complete answer (" << ec.message() << ") in: " << bytes;
  HttpReply reply;
  if (!parser.is_header_done()) return reply;
  auto message = parser.release();
  reply.status = message.result_int();
  for (const auto& field : message) reply.headers.emplace_back(field.name_string(), field.value());
  reply.body = std::move(message.body());
  return reply;
}

// Connects, writes `raw` and reads until the server closes; a server that keeps the connection
// open longer than 10 s fails the test instead of hanging it.
inline std::string exchange_bytes(std::uint16_t port, std::string_view raw) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  boost::system::error_code ec;
  asio::write(socket, asio::buffer(raw), ec);
  const timeval limit{10, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string received;
  std::array<char, 65536> chunk;
  for (;;) {
    // Plain recv: Asio's blocking read would wait past the receive time-out.
    const ssize_t n = ::recv(socket.native_handle(), chunk.data(), chunk.size(), 0);
    if (n > 0) {
      received.append(chunk.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ADD_FAILURE() << "the server kept the connection open";
    break;
  }
  return received;
}

// One request on a connection of its own ("Connection: close" in it): the answer and whatever
// followed it until the server closed.
inline HttpReply send_request(std::uint16_t port, const std::string& raw) {
  const bool head = raw.starts_with("HEAD ");
  const std::string bytes = exchange_bytes(port, raw);
  std::size_t offset = 0;
  HttpReply reply = parse_reply(bytes, offset, head);
  reply.after_body = bytes.substr(offset);
  return reply;
}

inline net::InterfaceRecord test_iface(std::string name, std::string ip) {
  return net::InterfaceRecord{std::move(name), std::move(ip), "02:00:00:00:00:01", true, false};
}

class HttpServer {
 public:
  explicit HttpServer(http::AssetTable assets = fixture_assets(), http::WebServerOptions options = {},
                      ws::WsSocketOptions ws_socket = {}) {
    state::StateServices services;
    services.runtime = io_.get_executor();
    services.clock = clock_;
    services.control = nullptr;
    services.list_interfaces = [this] {
      std::lock_guard lock(mutex_);
      return interfaces_;
    };
    services.save_config = [this](std::string_view text) {
      std::lock_guard lock(mutex_);
      auto saved = config::parse_config(text);
      EXPECT_TRUE(saved) << "a save that start-up could not read";
      saves_.push_back(saved ? std::move(*saved) : config::AppConfig{});
      return true;
    };
    services.blocking = io_.get_executor();
    state = state::AppState::create(std::move(services), events);

    auto acceptor = http::bind_listener(io_.get_executor(), {asio::ip::make_address_v4("127.0.0.1"), 0});
    if (!acceptor) throw std::runtime_error("cannot listen: " + acceptor.error().message());
    port = acceptor->local_endpoint().port();
    auto listener =
        http::run_listener(std::move(*acceptor), state, assets,
                           ws::start_ws_service(state, events, hot_.executor(), ws_socket), std::move(options));
    asio::co_spawn(io_, std::move(listener), [](std::exception_ptr, Result<void>) {});
    // Up to the first accept here, so the listening event is logged before the constructor returns.
    io_.poll();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~HttpServer() {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
    // A session that ended just before hands its link's end to the hot thread, which then hands
    // the session's wait back to a strand of io_: that must happen while io_ still stands.
    std::promise<void> drained;
    asio::post(hot_.executor(), [&drained] { drained.set_value(); });
    drained.get_future().wait();
    // A save waiting for its turn holds the saves, which hold the clock that holds it.
    clock_->drop_sleepers();
    state.reset();  // its CONTROL output holds a strand of io_, which must outlive it
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  HttpReply send(const std::string& raw) const { return send_request(port, raw); }
  HttpReply get(std::string_view target, const Headers& headers = {}) const {
    return send(http_request("GET", target, headers));
  }

  void set_interfaces(std::vector<net::InterfaceRecord> list) {
    std::lock_guard lock(mutex_);
    interfaces_ = std::move(list);
  }
  // Moves the state's clock on, past the least time between two interface switches.
  void advance(std::chrono::milliseconds d) { clock_->advance(d); }
  std::vector<config::AppConfig> saves() const {
    std::lock_guard lock(mutex_);
    return saves_;
  }
  // The saves once there are `count` of them, or as they are after a second.
  std::vector<config::AppConfig> saves_when(std::size_t count) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (saves().size() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return saves();
  }
  // A registered device, as discovery hands it in; run on the server's threads.
  void add_device(const std::string& address, const std::string& label) {
    state::DeviceRecord d = discovered_device(address, label);
    auto task = state->upsert_device(d, state::UpsertOrigin::discovery(state->interface_generation()));
    asio::co_spawn(io_, std::move(task), asio::use_future).get();
  }

  // What the state publishes.
  std::shared_ptr<wire::EventChannel> events = std::make_shared<wire::EventChannel>();
  std::shared_ptr<state::AppState> state;
  std::uint16_t port = 0;

 private:
  mutable std::mutex mutex_;
  std::vector<net::InterfaceRecord> interfaces_;
  std::vector<config::AppConfig> saves_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  util::HotThread hot_;  // outlives the server's threads, whose sessions write through it
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
};

}  // namespace vlz::test
