// WebSocket sessions through the real server on loopback, with real clients.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/console_line.hpp"
#include "log/json_line.hpp"
#include "unit/ws/ws_test_support.hpp"
#include "util/json_reader.hpp"
#include "ws/ws_counters.hpp"

namespace vlz::test {
namespace {

std::string type_of(const std::string& frame) {
  auto doc = json::parse(frame);
  if (!doc || !doc->is_object()) return "";
  for (const auto& m : doc->members()) {
    if (m.key == "type" && m.value.kind() == json::Value::Kind::String) return m.value.as_string();
  }
  return "";
}

std::string json_of(state::StateChange message) {
  return wire::serialize_server_message(message);
}

// Reads the greeting: three or four frames, the last one ChannelNamesSnapshot.
std::vector<std::string> greeting(WsClient& client) {
  std::vector<std::string> frames;
  do {
    frames.push_back(client.next());
  } while (type_of(frames.back()) != "ChannelNamesSnapshot" && frames.size() < 4 && !frames.back().empty());
  return frames;
}

std::string padded(std::string text, std::size_t size) {
  text.resize(size, ' ');
  return text;
}

class WsSessionTest : public ::testing::Test {
 protected:
  std::vector<log::CapturedEvent> logged(std::string_view message) { return capture.with_message(message); }
  bool logged_eventually(std::string_view message, std::size_t count = 1) {
    return eventually([&] { return capture.with_message(message).size() >= count; });
  }

  log::ScopedCapture capture{"vl_zaderivezu::web=trace"};
  WsServer server;
};

TEST_F(WsSessionTest, GreetsWithTheStateInOrder) {
  const auto eth0 = test_interface("eth0", "10.0.0.1");
  const auto wlan0 = test_interface("wlan0", "192.168.1.4");
  server.set_interfaces({eth0, wlan0});

  // No active interface: three frames.
  {
    WsClient client(server.port);
    EXPECT_EQ(greeting(client), (std::vector<std::string>{
                                    R"({"type":"DeviceList","payload":[]})",
                                    json_of(state::InterfaceList{{eth0, wlan0}}),
                                    R"({"type":"ChannelNamesSnapshot","payload":{}})",
                                }));
    EXPECT_EQ(client.next_for(100ms), std::nullopt);
  }
  ASSERT_TRUE(logged_eventually("WebSocket: initial snapshot sent"));
  auto sent = logged("WebSocket: initial snapshot sent")[0];
  ASSERT_EQ(sent.fields.size(), 4u);
  EXPECT_EQ(sent.fields[0].first, "client_id");
  EXPECT_EQ(std::vector(sent.fields.begin() + 1, sent.fields.end()),
            (std::vector<std::pair<std::string, std::string>>{
                {"devices_sent", "0"}, {"interfaces_sent", "2"}, {"active_interface", "None"}}));

  // An active interface among the host's: four frames.
  ASSERT_TRUE(server.state->switch_interface("wlan0").ok());
  server.add_device(heard_device("192.168.1.20", "MK8-0A1B2C"));
  ASSERT_TRUE(server.state->set_channel_name("MK8-0A1B2C", 0, "Kick"));
  {
    WsClient client(server.port);
    EXPECT_EQ(greeting(client), (std::vector<std::string>{
                                    json_of(state::DeviceList{server.state->list_devices()}),
                                    json_of(state::InterfaceList{{eth0, wlan0}}),
                                    json_of(state::InterfaceChanged{wlan0}),
                                    R"({"type":"ChannelNamesSnapshot","payload":{"MK8-0A1B2C":{"0":"Kick"}}})",
                                }));
    EXPECT_EQ(client.next_for(100ms), std::nullopt);
  }
  ASSERT_TRUE(logged_eventually("WebSocket: initial snapshot sent", 2));
  sent = logged("WebSocket: initial snapshot sent")[1];
  EXPECT_EQ(sent.field("devices_sent"), "1");
  EXPECT_EQ(sent.field("active_interface"), R"(Some("wlan0"))");

  // The active interface is gone from the host: three frames again.
  server.set_interfaces({eth0});
  WsClient client(server.port);
  const auto frames = greeting(client);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(type_of(frames[1]), "InterfaceList");
  EXPECT_EQ(type_of(frames[2]), "ChannelNamesSnapshot");
}

// A device that goes offline while the greeting goes out must not stay on the client's screen.
TEST_F(WsSessionTest, DeliversWhatChangedDuringTheGreetingAfterIt) {
  const auto device = heard_device("10.0.0.5", "MK8-0A1B2C");
  server.add_device(device);
  std::atomic<bool> fired{false};
  server.on_list_interfaces([&] {
    // Inside the session's snapshot, after its device list was taken.
    if (!fired.exchange(true)) server.state->remove_device(device.address);
  });
  WsClient client(server.port);
  const auto frames = greeting(client);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NE(frames[0].find("10.0.0.5"), std::string::npos);
  EXPECT_EQ(client.next(), R"({"type":"DeviceOffline","payload":{"address":"10.0.0.5"}})");
}

TEST_F(WsSessionTest, AcceptsAMessageOf65536BytesAndEndsTheReceiverOnOneByteMore) {
  WsClient client(server.port);
  greeting(client);
  client.send_text(padded(R"({"action":"refresh_devices"})", 65536));
  EXPECT_EQ(type_of(client.next()), "DeviceList");

  client.send_text(padded(R"({"action":"refresh_devices"})", 65537));
  const auto end = client.wait_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, websocket::error::closed);
  EXPECT_EQ(client.close_reason().code, websocket::close_code::too_big);

  // The session ends with its receiver, which ended silently.
  ASSERT_TRUE(logged_eventually("WebSocket: client disconnected"));
  EXPECT_EQ(logged("WebSocket: client disconnected")[0].field("commands_received"), "1");
  EXPECT_EQ(logged("WebSocket: received command").size(), 1u);
  EXPECT_TRUE(logged("WebSocket: failed to parse client command").empty());
  EXPECT_TRUE(logged("WebSocket: close frame received").empty());
}

TEST_F(WsSessionTest, IgnoresBinaryFramesAndPongsAndLogsPings) {
  WsClient client(server.port);
  greeting(client);
  client.send_binary(R"({"action":"refresh_devices"})");
  client.ping();
  client.send_text(R"({"action":"refresh_devices"})");
  EXPECT_EQ(type_of(client.next()), "DeviceList");
  EXPECT_EQ(client.next_for(100ms), std::nullopt);

  ASSERT_EQ(logged("WebSocket: received command").size(), 1u);
  EXPECT_EQ(logged("WebSocket: received command")[0].field("command_number"), "1");
  EXPECT_EQ(logged("WebSocket: ping received").size(), 1u);
}

TEST_F(WsSessionTest, LogsMalformedCommandsAndReadsOn) {
  WsClient client(server.port);
  greeting(client);
  const std::vector<std::string> malformed = {
      "{bad",
      "",
      R"({"action":"refresh_devices"} {"action":"refresh_devices"})",
      R"({"action":"set_fs","payload":{"address":"10.0.0.5","fs":256}})",
  };
  for (const auto& text : malformed) client.send_text(text);
  client.send_text(R"({"action":"refresh_devices"})");
  EXPECT_EQ(type_of(client.next()), "DeviceList");

  const auto failures = logged("WebSocket: failed to parse client command");
  ASSERT_EQ(failures.size(), malformed.size());
  for (std::size_t i = 0; i < malformed.size(); ++i) {
    EXPECT_EQ(failures[i].level, log::Level::Warn);
    EXPECT_EQ(failures[i].field("raw"), malformed[i]);
  }
  EXPECT_EQ(failures[0].field("error"), "key must be a string at line 1 column 2");
  EXPECT_EQ(failures[3].field("error"), "invalid value: integer `256`, expected u8 at line 1 column 59");
  const auto received = logged("WebSocket: received command");
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[4].field("command_number"), "5");
  EXPECT_EQ(received[4].field("remote"), received[0].field("remote"));
  EXPECT_TRUE(received[0].field("remote")->starts_with("127.0.0.1:"));
}

// What a client sends reaches the log file and the console only escaped: it can neither start a
// terminal escape sequence nor end the line or the JSON text early.
TEST_F(WsSessionTest, ClientTextCannotInjectIntoLogLines) {
  const std::string hostile = "\x1b[2J\x1b]0;owned\x07\"}\n{\"level\":\"ERROR\"\r\\";
  WsClient client(server.port);
  greeting(client);
  client.send_text(hostile);
  ASSERT_TRUE(logged_eventually("WebSocket: failed to parse client command"));
  const auto event = logged("WebSocket: failed to parse client command")[0];
  ASSERT_EQ(event.field("raw"), hostile);

  std::vector<log::Field> fields;
  for (const auto& [name, value] : event.fields) fields.push_back({name, std::string_view(value)});
  const log::Event formatted{event.level, event.target, event.message, "src/web/receiver.cpp", 1, fields};

  std::string console;
  log::append_console_line(console, formatted, std::chrono::system_clock::now(), log::Colours::Off);
  EXPECT_EQ(console.find('\x1b'), std::string::npos) << console;
  EXPECT_EQ(console.find('\x07'), std::string::npos) << console;
  EXPECT_EQ(console.find('\r'), std::string::npos) << console;
  EXPECT_EQ(console.find('\n'), console.size() - 1) << console;

  std::string line;
  log::append_json_line(line, formatted, std::chrono::system_clock::now(), 1);
  ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
  auto doc = json::parse(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(doc.ok()) << line;
  std::optional<std::string> raw;
  for (const auto& m : doc->members()) {
    if (m.key != "fields") continue;
    for (const auto& f : m.value.members()) {
      if (f.key == "raw") raw = f.value.as_string();
    }
  }
  EXPECT_EQ(raw, hostile);
}

// A client may send junk as fast as it likes: each line about it is cut to a bounded length, and
// one client address gets a small budget of them, whatever its number of connections.
TEST_F(WsSessionTest, HostileFramesAreLoggedCutAndLimitedPerClientAddress) {
  const std::string junk(65'002, 'a');
  WsClient first(server.port);
  WsClient second(server.port);
  greeting(first);
  greeting(second);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    first.send_text(junk);
    second.send_text(junk);
  }
  // Each client's commands run in order: its answer comes after its junk was handled.
  first.send_text(R"({"action":"refresh_devices"})");
  second.send_text(R"({"action":"refresh_devices"})");
  EXPECT_EQ(type_of(first.next()), "DeviceList");
  EXPECT_EQ(type_of(second.next()), "DeviceList");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  // The burst of one address, and one line more for each second that a slow machine took.
  const std::size_t most = 10 + static_cast<std::size_t>(seconds.count());

  const auto failures = logged("WebSocket: failed to parse client command");
  EXPECT_GE(failures.size(), 10u);
  EXPECT_LE(failures.size(), most);
  for (const auto& failure : failures) {
    EXPECT_EQ(failure.field("raw"), junk.substr(0, 1024));
    EXPECT_EQ(failure.field("raw_len"), "65002");
  }
  const auto received = logged("WebSocket: received command");
  EXPECT_GE(received.size(), 10u);
  EXPECT_LE(received.size(), most);
}

TEST_F(WsSessionTest, RunsOneClientsCommandsOneAfterAnotherInOrder) {
  server.set_interfaces({test_interface("eth0", "10.0.0.1")});
  ASSERT_TRUE(server.state->switch_interface("eth0").ok());
  server.add_device(heard_device("10.0.0.5", "MK8-0A1B2C"));
  server.sender->set_delay(20ms);
  WsClient client(server.port);
  greeting(client);
  // Four kinds of packet, so that no command's packet waits for another's coalescing window.
  const std::pair<std::string, std::string> commands[] = {
      {R"({"action":"set_fs","payload":{"address":"10.0.0.5","fs":2}})",
       R"({"type":"FsUpdate","payload":{"address":"10.0.0.5","fs":2}})"},
      {R"({"action":"set_led","payload":{"address":"10.0.0.5","led":40}})",
       R"({"type":"LedUpdate","payload":{"address":"10.0.0.5","led":40}})"},
      {R"({"action":"set_pot_lock","payload":{"address":"10.0.0.5","locked":true}})",
       R"({"type":"PotLockUpdate","payload":{"address":"10.0.0.5","locked":true}})"},
      {R"({"action":"set_mref","payload":{"address":"10.0.0.5","index":2,"value":12288}})",
       R"({"type":"MrefUpdate","payload":{"address":"10.0.0.5","index":2,"value":12288}})"},
  };
  for (const auto& [command, update] : commands) client.send_text(command);
  for (const auto& [command, update] : commands) EXPECT_EQ(client.next(), update);
  const auto sends = server.sender->sends();
  ASSERT_EQ(sends.size(), 4u);
  for (std::size_t i = 1; i < sends.size(); ++i) {
    EXPECT_GE(sends[i].started, sends[i - 1].finished) << "command " << i << " started before the one before it ended";
  }
}

TEST_F(WsSessionTest, ServesClientsSideBySide) {
  server.set_interfaces({test_interface("eth0", "10.0.0.1")});
  ASSERT_TRUE(server.state->switch_interface("eth0").ok());
  server.add_device(heard_device("10.0.0.5", "MK8-000001"));
  server.add_device(heard_device("10.0.0.6", "MK8-000002"));
  auto gate = server.sender->close_gate("10.0.0.5");
  WsClient slow(server.port);
  WsClient quick(server.port);
  greeting(slow);
  greeting(quick);

  slow.send_text(R"({"action":"set_fs","payload":{"address":"10.0.0.5","fs":1}})");
  quick.send_text(R"({"action":"set_fs","payload":{"address":"10.0.0.6","fs":2}})");
  const std::string quick_update = R"({"type":"FsUpdate","payload":{"address":"10.0.0.6","fs":2}})";
  EXPECT_EQ(quick.next(), quick_update);
  EXPECT_EQ(slow.next(), quick_update);

  gate.cancel();
  const std::string slow_update = R"({"type":"FsUpdate","payload":{"address":"10.0.0.5","fs":1}})";
  EXPECT_EQ(quick.next(), slow_update);
  EXPECT_EQ(slow.next(), slow_update);
}

TEST_F(WsSessionTest, EveryClientReceivesEveryEventInOrder) {
  std::vector<std::unique_ptr<WsClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<WsClient>(server.port));
    greeting(*clients.back());
  }
  constexpr std::uint64_t kEvents = 200;  // fewer than the channel holds: nobody can lag
  for (std::uint64_t n = 0; n < kEvents; ++n) server.state->publish(numbered(n));
  for (auto& client : clients) {
    for (std::uint64_t n = 0; n < kEvents; ++n) {
      const auto frame = client->next();
      ASSERT_EQ(frame, json_of(numbered(n)));
    }
  }
  clients.clear();
  EXPECT_TRUE(logged("WebSocket: client lagged, resending device snapshot").empty());
}

TEST_F(WsSessionTest, AClientThatFellBehindGetsTheDeviceListInsteadOfWhatItMissed) {
  auto stalled = std::make_unique<WsClient>(server.port, WsClient::Options{.reading = false, .receive_buffer = 4096});
  auto reading = std::make_unique<WsClient>(server.port);
  greeting(*reading);
  // The stalled session subscribes after its handshake has answered; published earlier, events
  // would be missing for it without any lag.
  ASSERT_TRUE(logged_eventually("WebSocket: initial snapshot sent", 2));
  // Big events fill the stalled client's socket buffers quickly; then the channel runs more than
  // 256 events ahead of its link. The reading client may fall behind now and then too.
  const std::string big_name(16 * 1024, 'x');
  constexpr std::uint64_t kEvents = 900;
  for (std::uint64_t n = 0; n < kEvents; ++n) server.state->publish(numbered(n, big_name));
  stalled->start_reading();
  greeting(*stalled);

  // Client ids in the order of the upgrades: the stalled client's first.
  const auto upgrades = logged("WebSocket: upgrade requested");
  ASSERT_EQ(upgrades.size(), 2u);

  std::uint64_t next_event = kEvents;
  const auto publish_next = [&] { server.state->publish(numbered(next_event++)); };
  const NumberedRead stalled_read = read_numbered(*stalled, kEvents, publish_next);
  const NumberedRead reading_read = read_numbered(*reading, kEvents, publish_next);
  EXPECT_GE(stalled_read.lists, 1u);

  // The lag lines, the last written as the client goes, count every lag and every skipped event.
  stalled.reset();
  reading.reset();
  ASSERT_TRUE(logged_eventually("WebSocket: client disconnected", 2));
  const auto check = [&](const NumberedRead& read, const std::string& client_id) {
    std::uint64_t lags = 0;
    std::uint64_t skipped = 0;
    for (const auto& lag : logged("WebSocket: client lagged, resending device snapshot")) {
      EXPECT_EQ(lag.level, log::Level::Warn);
      if (lag.field("client_id") != client_id) continue;
      lags += std::stoull(*lag.field("lags"));
      skipped += std::stoull(*lag.field("skipped"));
    }
    EXPECT_EQ(read.lists, lags);
    EXPECT_EQ(read.missing, skipped);
  };
  check(stalled_read, *upgrades[0].field("client_id"));
  check(reading_read, *upgrades[1].field("client_id"));
}

// However the client's side ends, its session ends with it: no state event has to come along and
// fail a send first, so a closed connection never keeps its descriptor.
TEST_F(WsSessionTest, EndsAsSoonAsTheClientsSideEndsWithoutAnyEvent) {
  struct Ending {
    std::string name;
    std::function<void(std::unique_ptr<WsClient>&)> end;
  };
  const std::vector<Ending> endings = {
      {"close frame", [](auto& client) { client->close(); }},
      {"connection dropped", [](auto& client) { client.reset(); }},
      {"message over the limit", [](auto& client) { client->send_text(padded("", 65537)); }},
  };
  for (std::size_t i = 0; i < endings.size(); ++i) {
    SCOPED_TRACE(endings[i].name);
    const std::uint64_t others = ws::active_clients.load();  // sessions of tests before this one
    auto client = std::make_unique<WsClient>(server.port);
    greeting(*client);
    ASSERT_EQ(ws::active_clients.load(), others + 1);
    endings[i].end(client);

    ASSERT_TRUE(logged_eventually("WebSocket: client disconnected", i + 1));
    const auto disconnected = logged("WebSocket: client disconnected")[i];
    EXPECT_EQ(disconnected.field("events_forwarded"), "0");
    EXPECT_EQ(disconnected.field("commands_received"), "0");
    EXPECT_EQ(disconnected.field("active_clients"), std::to_string(others));
    EXPECT_EQ(ws::active_clients.load(), others);
  }
  EXPECT_TRUE(logged("WebSocket: send failed (client gone)").empty());
  const auto close_frames = logged("WebSocket: close frame received");
  ASSERT_EQ(close_frames.size(), 1u);
  EXPECT_EQ(close_frames[0].field("frame"), R"(Some(CloseFrame { code: 1000, reason: "" }))");
}

// A client that reads nothing and then shuts down its sending side: the session's link is
// stuck in a write that would never complete, yet the session ends with its receiver.
TEST_F(WsSessionTest, EndsWhileItsForwarderIsStuckInAWrite) {
  WsClient stalled(server.port, {.reading = false, .receive_buffer = 4096});
  ASSERT_TRUE(logged_eventually("WebSocket: initial snapshot sent"));
  // More than the socket buffers on both sides hold, fewer events than the channel holds.
  const std::string big_name(64 * 1024, 'x');
  for (std::uint64_t n = 0; n < 200; ++n) server.state->publish(numbered(n, big_name));
  stalled.shut_down_sending();
  ASSERT_TRUE(logged_eventually("WebSocket: client disconnected"));
  EXPECT_TRUE(logged("WebSocket: client lagged, resending device snapshot").empty());
}

// Clients that acknowledge what they are sent keep their sessions long past the time after which
// one that acknowledges nothing is cut: while nothing is published, so that their last
// acknowledgement grows old, and while events stream to them.
TEST(WsAcknowledgements, ClientsThatAcknowledgeKeepTheirSessionsPastTheLimit) {
  const log::ScopedCapture capture("vl_zaderivezu::web=trace");
  constexpr auto kLimit = 300ms;
  WsServer server(ws::WsSocketOptions{.user_timeout = kLimit});
  std::vector<std::unique_ptr<WsClient>> clients;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(std::make_unique<WsClient>(server.port, WsClient::Options{.pongs = true}));
    greeting(*clients.back());
  }
  std::this_thread::sleep_for(5 * kLimit);
  constexpr std::uint64_t kEvents = 30;
  for (std::uint64_t n = 0; n < kEvents; ++n) {
    server.state->publish(numbered(n));
    std::this_thread::sleep_for(kLimit / 6);
  }
  for (auto& client : clients) {
    for (std::uint64_t n = 0; n < kEvents; ++n) ASSERT_EQ(client->next(), json_of(numbered(n)));
    client->ping();
    EXPECT_EQ(client->next(), WsClient::kPong);
  }
  EXPECT_TRUE(capture.with_message("WebSocket: client disconnected").empty());
  EXPECT_TRUE(capture.with_message("WebSocket: send failed (client gone)").empty());
}

// A client that sends a frame right behind its upgrade request, before the answer, still has it
// read.
TEST_F(WsSessionTest, ReadsAFrameThatCameWithTheRequest) {
  const std::string payload = R"({"action":"refresh_devices"})";
  std::string bytes =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  bytes += static_cast<char>(0x81);
  bytes += static_cast<char>(0x80 | payload.size());
  bytes.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) bytes += static_cast<char>(payload[i] ^ mask[i % 4]);

  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), server.port});
  asio::write(socket, asio::buffer(bytes));
  ASSERT_TRUE(logged_eventually("WebSocket: received command"));

  // The answer, the greeting and the DeviceList that the command published.
  std::string received;
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < until) {
    std::size_t count = 0;
    for (auto at = received.find("\"DeviceList\""); at != std::string::npos;
         at = received.find("\"DeviceList\"", at + 1))
      ++count;
    if (count == 2) break;
    char chunk[4096];
    boost::system::error_code ec;
    const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
    ASSERT_FALSE(ec) << ec.message();
    received.append(chunk, n);
  }
  EXPECT_TRUE(received.starts_with("HTTP/1.1 101 Switching Protocols\r\n")) << received;
  EXPECT_NE(received.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
  EXPECT_EQ(received.find("Sec-WebSocket-Extensions"), std::string::npos);
  EXPECT_EQ(received.find("Sec-WebSocket-Protocol"), std::string::npos);
}

}  // namespace
}  // namespace vlz::test
