#pragma once
// The web server on 127.0.0.1 (an ephemeral port) over an AppState wired to fakes, its io_context
// run by two threads as in the program; and WebSocket clients for the tests: one that reads every
// frame into a queue on a thread of its own, and raw HTTP exchanges for the handshake.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "http/serve_web.hpp"
#include "log/detached.hpp"
#include "log/log.hpp"
#include "state/app_state.hpp"
#include "support/sample_devices.hpp"
#include "util/cancellation.hpp"
#include "util/hot_thread.hpp"
#include "ws/ws_service.hpp"

namespace vlz::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

inline constexpr auto kWaitLimit = 10s;

// Records every CONTROL datagram instead of sending it. A send to an address with a gate waits
// until the gate opens; `delay` makes every send take that long. Thread-safe.
class FakeControlSender final : public state::ControlSender {
 public:
  struct Send {
    std::string address;
    protocol::ControlPacket packet;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point finished;
  };

  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint target, protocol::ControlPacket packet,
                                        asio::ip::address_v4) override {
    const auto started = std::chrono::steady_clock::now();
    const std::string address = target.address().to_string();
    std::optional<util::CancellationToken> gate;
    std::chrono::milliseconds delay{};
    {
      std::lock_guard lock(mutex_);
      if (auto it = gates_.find(address); it != gates_.end()) gate = it->second;
      delay = delay_;
    }
    if (delay.count() > 0) {
      asio::steady_timer timer(co_await asio::this_coro::executor, delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
    if (gate) co_await gate->cancelled();
    std::lock_guard lock(mutex_);
    sends_.push_back({address, packet, started, std::chrono::steady_clock::now()});
    co_return std::error_code();
  }

  void set_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
  }
  // Sends to `address` wait until the returned token is cancelled.
  util::CancellationToken close_gate(const std::string& address) {
    std::lock_guard lock(mutex_);
    return gates_.emplace(address, util::CancellationToken()).first->second;
  }
  std::vector<Send> sends() const {
    std::lock_guard lock(mutex_);
    return sends_;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds delay_{};
  std::map<std::string, util::CancellationToken> gates_;
  std::vector<Send> sends_;
};

inline net::InterfaceRecord test_interface(std::string name, std::string ip) {
  return net::InterfaceRecord{std::move(name), std::move(ip), "02:00:00:00:00:01", true, false};
}

// A registered eight-channel device that has sent MONITORING, so edits reach the fake sender.
inline state::DeviceRecord heard_device(const std::string& address, const std::string& label) {
  state::DeviceRecord d = discovered_unlinked_device(address, label);
  d.monitoring = protocol::MonitoringRecord{};
  for (std::size_t i = 0; i < 8; ++i) d.monitoring->incfg[i].link_id = static_cast<std::uint8_t>(i);
  d.online = true;
  d.last_seq = 1;
  return d;
}

class WsServer {
 public:
  explicit WsServer(ws::WsSocketOptions ws_socket = {}) {
    state::StateServices services;
    services.runtime = io_.get_executor();
    services.clock = std::make_shared<util::SteadyClock>();
    services.control = sender;
    services.list_interfaces = [this] {
      std::function<void()> hook;
      std::vector<net::InterfaceRecord> list;
      {
        std::lock_guard lock(mutex_);
        hook = on_list_interfaces_;
        list = interfaces_;
      }
      if (hook) hook();
      return list;
    };
    state = state::AppState::create(std::move(services), events);

    auto acceptor = http::bind_listener(io_.get_executor(), {asio::ip::make_address_v4("127.0.0.1"), 0});
    if (!acceptor) throw std::runtime_error("cannot listen: " + acceptor.error().message());
    port = acceptor->local_endpoint().port();
    auto listener = http::run_listener(std::move(*acceptor), state, http::AssetTable(),
                                       ws::start_ws_service(state, events, hot_.executor(), ws_socket));
    auto stopped = [](std::exception_ptr error, const Result<void>&) { log::detached("web server")(error); };
    asio::co_spawn(io_, std::move(listener), std::move(stopped));
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~WsServer() {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
    // A session that ended just before hands its link's end to the hot thread, which then hands
    // the session's wait back to a strand of io_: that must happen while io_ still stands.
    on_hot_thread([] {});
    state.reset();  // its CONTROL output holds a strand of io_, which must outlive it
  }

  void set_interfaces(std::vector<net::InterfaceRecord> list) {
    std::lock_guard lock(mutex_);
    interfaces_ = std::move(list);
  }
  // Runs inside every interface enumeration, the session's snapshot included.
  void on_list_interfaces(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_list_interfaces_ = std::move(hook);
  }
  // Runs `f` on the hot thread, where the MONITORING receiver publishes, and waits for it: events
  // it publishes go out together, as those of one drain do. It returns once the flusher's flush
  // that `f` woke has run, so every client's write of those events is under way: the flush is
  // posted from the hot thread while `f` runs, and what the hot thread posts itself runs in order,
  // so the handler `f`'s handler posts comes after it. Waiting only for `f` would let the caller go
  // on, and post a write of its own, before that flush was even queued.
  void on_hot_thread(std::function<void()> f) {
    std::promise<void> flushed;
    auto done = flushed.get_future();
    auto executor = hot_.executor();
    asio::post(executor, [&f, &flushed, executor] {
      try {
        f();
      } catch (...) {
        flushed.set_exception(std::current_exception());
        return;
      }
      asio::post(executor, [&flushed] { flushed.set_value(); });
    });
    done.get();
  }
  // Waits until the server's threads have finished every handler they were running, and then until
  // the hot thread has run what those handed it: what a session did at once in answer to a frame it
  // read (a pong handed to the client's link) has reached the hot thread. Each thread finishes its
  // handler before it takes one of the barriers, and the barriers wait for each other, so while all
  // of them run no other handler does.
  void settle() {
    std::latch all_in(static_cast<std::ptrdiff_t>(threads_.size()));
    std::latch all_out(static_cast<std::ptrdiff_t>(threads_.size()));
    for (std::size_t i = 0; i < threads_.size(); ++i) {
      asio::post(io_, [&] {
        all_in.arrive_and_wait();
        all_out.count_down();
      });
    }
    all_out.wait();
    on_hot_thread([] {});
  }
  // Runs a state coroutine on the server's threads and waits for it.
  template <class T>
  T run(asio::awaitable<T> task) {
    auto future = asio::co_spawn(io_, std::move(task), asio::use_future);
    return future.get();
  }
  void add_device(const state::DeviceRecord& d) {
    run(state->upsert_device(d, state::UpsertOrigin::discovery(state->interface_generation())));
    ASSERT_TRUE(state->apply_monitoring(d.address, {1, *d.monitoring}, {util::utc_now(), util::SteadyClock().now()}));
  }

  std::shared_ptr<FakeControlSender> sender = std::make_shared<FakeControlSender>();
  // What the state publishes.
  std::shared_ptr<wire::EventChannel> events = std::make_shared<wire::EventChannel>();
  std::shared_ptr<state::AppState> state;
  std::uint16_t port = 0;

 private:
  std::mutex mutex_;
  std::vector<net::InterfaceRecord> interfaces_;
  std::function<void()> on_list_interfaces_;
  util::HotThread hot_;  // outlives the server's threads, whose sessions write through it
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
};

// A WebSocket client whose own thread reads every frame into a queue (unless it is told to stall)
// and runs its writes. Its public calls are for the test's thread.
class WsClient {
 public:
  struct Options {
    bool reading = true;     // false: nothing is read until start_reading()
    int receive_buffer = 0;  // SO_RCVBUF before connecting; 0 keeps the system's
    bool pongs = false;      // each pong received comes into the queue of frames as kPong
  };
  static constexpr std::string_view kPong = "<pong>";

  explicit WsClient(std::uint16_t port) : WsClient(port, Options()) {}
  WsClient(std::uint16_t port, Options options) : ws_(io_) {
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.open(asio::ip::tcp::v4());
    if (options.receive_buffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(options.receive_buffer));
    socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws");
    ws_.read_message_max(0);
    if (options.pongs) {
      ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind != websocket::frame_type::pong) return;
        std::lock_guard lock(mutex_);
        frames_.emplace_back(kPong);
        changed_.notify_all();
      });
    }
    thread_ = std::thread([this] { io_.run(); });
    if (options.reading) start_reading();
  }
  ~WsClient() {
    asio::post(io_, [this] {
      boost::system::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
    });
    work_.reset();
    thread_.join();
  }

  // Also widens a receive buffer made small to stall the client, so it catches up fast.
  void start_reading() {
    asio::post(io_, [this] {
      boost::system::error_code ignored;
      beast::get_lowest_layer(ws_).socket().set_option(asio::socket_base::receive_buffer_size(1 << 20), ignored);
      read_next();
    });
  }

  // The next text frame; fails the test and returns "" when none comes within the limit.
  std::string next(std::chrono::milliseconds limit = kWaitLimit) {
    auto frame = next_for(limit);
    EXPECT_TRUE(frame.has_value()) << "no frame within the time limit";
    return frame.value_or("");
  }
  // The next text frame, or nullopt when none comes within `limit` or the connection ended.
  std::optional<std::string> next_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return !frames_.empty() || ended_; });
    if (frames_.empty()) return std::nullopt;
    std::string frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
  }
  // Waits until the connection has ended; its reason (for a close frame from the server, the
  // error is websocket::error::closed).
  std::optional<beast::error_code> wait_end(std::chrono::milliseconds limit = kWaitLimit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return ended_; })) return std::nullopt;
    return end_reason_;
  }
  websocket::close_reason close_reason() {
    return on_io([this] { return ws_.reason(); });
  }

  void send_text(std::string text) { write(std::move(text), true); }
  void send_binary(std::string bytes) { write(std::move(bytes), false); }
  void ping() {
    on_io([this] {
      boost::system::error_code ec;
      ws_.ping({}, ec);
    });
  }
  void close() {
    on_io([this] { ws_.async_close(websocket::close_code::normal, [](boost::system::error_code) {}); });
  }
  // The bytes that have arrived on the client's socket and wait to be read.
  int bytes_waiting() {
    return on_io([this] {
      int waiting = 0;
      ::ioctl(beast::get_lowest_layer(ws_).socket().native_handle(), FIONREAD, &waiting);
      return waiting;
    });
  }
  // Ends the client's sending side of the TCP connection, without a close frame.
  void shut_down_sending() {
    on_io([this] {
      boost::system::error_code ignored;
      beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    });
  }

 private:
  void read_next() {
    ws_.async_read(buffer_, [this](boost::system::error_code ec, std::size_t) {
      std::lock_guard lock(mutex_);
      if (ec) {
        ended_ = true;
        end_reason_ = ec;
      } else {
        frames_.push_back(beast::buffers_to_string(buffer_.cdata()));
        buffer_.clear();
      }
      changed_.notify_all();
      if (!ec) read_next();
    });
  }

  void write(std::string payload, bool text) {
    on_io([&] {
      ws_.text(text);
      boost::system::error_code ec;
      ws_.write(asio::buffer(payload), ec);
      EXPECT_FALSE(ec) << ec.message();
    });
  }

  // Runs `f` on the client's thread, where the stream lives, and waits for it.
  template <class F>
  std::invoke_result_t<F> on_io(F f) {
    std::packaged_task<std::invoke_result_t<F>()> task(std::move(f));
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> frames_;
  bool ended_ = false;
  beast::error_code end_reason_;
};

// A channel-name event that carries its sequence number as the channel.
inline state::StateChange numbered(std::uint64_t n, std::string device_name = "d") {
  return state::ChannelNameUpdate{std::move(device_name), n, std::nullopt};
}

// The channel of a ChannelNameUpdate, found from the end: the device name before it may be long.
inline std::uint64_t channel_of(const std::string& frame) {
  const auto at = frame.rfind(R"("channel":)");
  if (!frame.starts_with(R"({"type":"ChannelNameUpdate",)") || at == std::string::npos) {
    ADD_FAILURE() << "not a channel-name event: " << frame.substr(0, 200);
    return 0;
  }
  return std::stoull(frame.substr(at + 10));
}

// What a client read of the numbered events 0 to count - 1: each lag puts one DeviceList, and the
// rest of the greeting after it, where its skipped events would have been.
struct NumberedRead {
  std::uint64_t lists = 0;    // DeviceList frames
  std::uint64_t missing = 0;  // events never received
};

inline constexpr std::string_view kEmptyDeviceList = R"({"type":"DeviceList","payload":[]})";

// Reads what follows a lagging client's DeviceList: the rest of the greeting, up to and with its
// ChannelNamesSnapshot; anything else among it fails the test.
inline void read_greeting_rest(WsClient& client) {
  for (std::string frame = client.next(); !frame.starts_with(R"({"type":"ChannelNamesSnapshot",)");
       frame = client.next()) {
    if (frame.empty()) return;
    EXPECT_TRUE(frame.starts_with(R"({"type":"InterfaceList",)") || frame.starts_with(R"({"type":"InterfaceChanged",)"))
        << frame.substr(0, 200);
  }
}

// Reads until event count - 1 or a later one has come; an event out of order fails the test. A
// DeviceList holds every event published before it was read, the last ones too: after each list
// `after_list` publishes a further event, so one surely follows the client's last list.
inline NumberedRead read_numbered(WsClient& client, std::uint64_t count, const std::function<void()>& after_list) {
  NumberedRead read;
  for (std::uint64_t expected = 0; expected < count;) {
    const std::string frame = client.next();
    if (frame.empty()) return read;
    if (frame == kEmptyDeviceList) {
      ++read.lists;
      read_greeting_rest(client);
      after_list();
      continue;
    }
    const std::uint64_t n = channel_of(frame);
    EXPECT_GE(n, expected);
    read.missing += n - expected;
    expected = n + 1;
  }
  return read;
}

// One plain HTTP exchange on a new connection: the raw request text in, the response out.
inline beast_http::response<beast_http::string_body> http_exchange(std::uint16_t port, const std::string& request) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  asio::write(stream.socket(), asio::buffer(request));
  beast::flat_buffer buffer;
  beast_http::response_parser<beast_http::string_body> parser;
  parser.skip(request.starts_with("HEAD "));
  beast_http::read(stream, buffer, parser);
  return parser.release();
}

// Polls until `done` holds or the limit passes.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = kWaitLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace vlz::test
