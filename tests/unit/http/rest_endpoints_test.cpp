// The REST endpoints against the running server: their JSON, their log events, the activation's
// "ok" and its failure text, percent-decoded names, and a name from the URL that cannot disturb
// the console or the JSON log line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>

#include "log/console_line.hpp"
#include "log/json_line.hpp"
#include "log/log.hpp"
#include "net/interface_record.hpp"
#include "wire/state_json.hpp"
#include "unit/http/http_harness.hpp"

namespace vlz::test {
namespace {

// Target of the web layer's log events, compared against each captured event's target.
constexpr const char* kWeb = "vl_zaderivezu::web";

// Each test gets a fresh server with four interfaces and a capture that keeps debug events of the
// web target, so the Debug lines of the GET routes are recorded.
class RestEndpoints : public ::testing::Test {
 protected:
  RestEndpoints() {
    // "my if" with a space and "wlan+0" with a plus serve the percent-decoding test; four entries
    // make the logged count "4".
    server.set_interfaces({test_iface("eth0", "10.0.0.1"), test_iface("my if", "10.0.1.1"),
                           test_iface("wlan+0", "10.0.2.1"), test_iface("lo", "127.0.0.1")});
  }
  HttpServer server;
  log::ScopedCapture capture{"vl_zaderivezu::web=debug"};
};

// The body is compared byte for byte, so key order, spacing and any trailing newline all count.
void expect_json(const HttpReply& reply, const std::string& body) {
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body, body);
}

TEST_F(RestEndpoints, DevicesAnswerTheRegistryAndLogTheCount) {
  expect_json(server.get("/api/devices"), "[]");
  server.add_device("10.0.0.5", "MK8-0A1B2C");
  server.add_device("10.0.0.6", "MK8-0A1B2D");
  const HttpReply reply = server.get("/api/devices");
  // The expected text comes from the same serialiser the server uses, so the test follows its
  // format; the extra find checks that the registered address really appears.
  expect_json(reply, wire::device_list_text(server.state->list_devices()));
  EXPECT_NE(reply.body.find(R"("address":"10.0.0.5")"), std::string::npos);

  // One Debug event per GET, in request order: the count is "0" before the two devices are added
  // and "2" after.
  const auto events = capture.with_message("REST: GET /api/devices");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, log::Level::Debug);
  EXPECT_EQ(events[0].target, kWeb);
  EXPECT_EQ(events[0].field("count"), "0");
  EXPECT_EQ(events[1].field("count"), "2");
}

TEST_F(RestEndpoints, InterfacesAnswerTheHostsListAndLogTheCount) {
  const HttpReply reply = server.get("/api/interfaces");
  std::string expected;
  // interface_list_json appends to the string it is given, so it starts empty here.
  net::interface_list_json(expected, server.state->list_interfaces());
  expect_json(reply, expected);
  const auto events = capture.with_message("REST: GET /api/interfaces");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field("count"), "4");

  // An empty interface list answers "[]", the same as an empty device registry.
  server.set_interfaces({});
  expect_json(server.get("/api/interfaces"), "[]");
}

TEST_F(RestEndpoints, StateAnswersTheSnapshotWithNullWhenNoInterfaceIsActive) {
  server.add_device("10.0.0.5", "MK8-0A1B2C");
  const HttpReply reply = server.get("/api/state");
  expect_json(reply, wire::snapshot_text(server.state->take_snapshot()));
  const auto parsed = nlohmann::json::parse(reply.body);
  EXPECT_TRUE(parsed["active_interface"].is_null());
  EXPECT_EQ(parsed["devices"].size(), 1u);
  EXPECT_EQ(parsed["interfaces"].size(), 4u);
  // The starts_with and ends_with checks fix the key order: "devices" first and "active_interface"
  // last.
  EXPECT_TRUE(reply.body.starts_with(R"({"devices":[)"));

  const auto events = capture.with_message("REST: GET /api/state");
  ASSERT_EQ(events.size(), 1u);
  // The state request is logged with no fields, unlike the devices and interfaces requests, which
  // carry a count.
  EXPECT_TRUE(events[0].fields.empty());

  // After a switch, the null becomes the interface's name as a JSON string.
  ASSERT_TRUE(server.state->switch_interface("eth0").ok());
  EXPECT_TRUE(server.get("/api/state").body.ends_with(R"(,"active_interface":"eth0"})"));
}

TEST_F(RestEndpoints, ActivationSwitchesAndBroadcastsBeforeItAnswersOkAndSaves) {
  // The subscription is made before the POST, so the broadcast sent while the request is handled
  // lands in it.
  auto events = server.events->subscribe();
  const HttpReply reply = server.send(http_request("POST", "/api/interfaces/eth0/activate"));
  expect_json(reply, "\"ok\"");
  // Four bytes: the two quotes and "ok", with no newline.
  EXPECT_EQ(reply.body.size(), 4u);

  // Everything happened before the answer went out.
  EXPECT_EQ(server.state->get_active_interface(), "eth0");
  // try_recv does not wait, so the event must already be queued by the time the reply arrives; the
  // variant holds a SharedEvent whose message is InterfaceChanged.
  auto received = events.try_recv();
  ASSERT_TRUE(std::holds_alternative<wire::SharedEvent>(received));
  EXPECT_TRUE(std::holds_alternative<state::InterfaceChanged>(std::get<wire::SharedEvent>(received)->message()));
  // Exactly one save, and it records the new active interface.
  const auto saves = server.saves_when(1);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].active_interface, "eth0");

  const auto logged = capture.with_message("REST: POST /api/interfaces/eth0/activate");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Info);
  EXPECT_EQ(logged[0].target, kWeb);
  EXPECT_EQ(logged[0].field("interface"), "eth0");
}

// Failure answers plain text naming the interface in quotes. The request line is still logged, but
// nothing is activated and nothing is saved.
TEST_F(RestEndpoints, ActivationOfAnUnknownNameAnswers500WithTheFailureText) {
  const HttpReply reply = server.send(http_request("POST", "/api/interfaces/nosuch/activate"));
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, "Interface 'nosuch' not found");
  EXPECT_EQ(capture.with_message("REST: POST /api/interfaces/nosuch/activate").size(), 1u);
  EXPECT_EQ(server.state->get_active_interface(), std::nullopt);
  EXPECT_TRUE(server.saves_when(1).empty());
}

// Only %XX is decoded: "+" stays a plus, "%65th%30" becomes "eth0", and "%2F" becomes a "/" inside
// the name rather than a path separator, so "eth0/x" is unknown. Names match case-sensitively
// ("ETH0" fails) and a trailing decoded space is kept, so "eth0 " fails too.
TEST_F(RestEndpoints, ActivationTakesThePercentDecodedName) {
  const struct {
    const char* segment;
    const char* name;
    unsigned status;
  } cases[] = {
      {"my%20if", "my if", 200},   {"wlan+0", "wlan+0", 200}, {"%65th%30", "eth0", 200},
      {"eth0%2Fx", "eth0/x", 500}, {"ETH0", "ETH0", 500},     {"eth0%20", "eth0 ", 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    // Cleared so each case sees only its own log line.
    capture.clear();
    // Switches come at most one a second.
    server.advance(std::chrono::seconds(5));
    const HttpReply reply =
        server.send(http_request("POST", std::string("/api/interfaces/") + c.segment + "/activate"));
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(server.state->get_active_interface(), c.name);
    } else {
      EXPECT_EQ(reply.body, std::string("Interface '") + c.name + "' not found");
    }
    // The log line carries the decoded name, not the segment as it appeared in the URL.
    const auto logged = capture.with_message(std::string("REST: POST /api/interfaces/") + c.name + "/activate");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].field("interface"), c.name);
  }
}

// The name reaches the log exactly as decoded; the outputs must make it harmless there.
TEST_F(RestEndpoints, ANameWithControlCharactersCannotDisturbTheLog) {
  // Escape bytes, CR LF, BEL, a quote and a brace, sent percent-encoded in the URL below; no
  // interface has this name, so the answer is 500.
  const std::string name = "\x1b[2J\x1b[31mfake\r\nERROR forged\x07\"}";
  const HttpReply reply =
      server.send(http_request("POST", "/api/interfaces/%1B%5B2J%1B%5B31mfake%0D%0AERROR%20forged%07%22%7D/activate"));
  EXPECT_EQ(reply.status, 500u);
  const std::string message = "REST: POST /api/interfaces/" + name + "/activate";
  const auto logged = capture.with_message(message);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("interface"), name);

  // The same name goes by hand through both writers, with colours off and a zero time, so that the
  // checks below look only at how the name is escaped.
  const log::Field fields[] = {{"interface", name}};
  const log::Event event{log::Level::Info, kWeb, message, "src/web/rest_handlers.cpp", 1, fields};
  std::string console;
  log::append_console_line(console, event, json::SysTime{}, log::Colours::Off);
  std::string json_line;
  log::append_json_line(json_line, event, json::SysTime{}, 1);
  for (const std::string* line : {&console, &json_line}) {
    SCOPED_TRACE(*line);
    EXPECT_EQ(line->find('\x1b'), std::string::npos);
    EXPECT_EQ(line->find('\x07'), std::string::npos);
    EXPECT_EQ(line->find('\r'), std::string::npos);
    // The only LF is the line's own terminator, so the forged "ERROR" text cannot begin a line of
    // its own.
    EXPECT_EQ(line->find('\n'), line->size() - 1) << "the event must stay on one line";
  }
  // The escaping can be reversed: parsing the JSON line gives back the exact message and name, and
  // the message sits under "fields".
  const auto parsed = nlohmann::json::parse(json_line);
  EXPECT_EQ(parsed["fields"]["message"], message);
  EXPECT_EQ(parsed["fields"]["interface"], name);
}

// With a foreign Origin and a Host that is one of the server's addresses, no route runs. No
// "REST:" line is logged and the activation POST changes nothing.
TEST_F(RestEndpoints, AForeignOriginReachesNoHandler) {
  for (const char* target : {"/api/devices", "/api/interfaces", "/api/state"}) {
    EXPECT_EQ(server.get(target, {{"Origin", "http://evil.example"}, {"Host", "10.0.0.1:8080"}}).status, 403u);
  }
  EXPECT_EQ(server
                .send(http_request("POST", "/api/interfaces/eth0/activate",
                                   {{"Origin", "http://evil.example"}, {"Host", "10.0.0.1:8080"}}))
                .status,
            403u);
  EXPECT_EQ(server.state->get_active_interface(), std::nullopt);
  for (const auto& event : capture.events()) {
    EXPECT_FALSE(event.message.starts_with("REST:")) << event.message;
  }
}

// A client can repeat a request as fast as it likes; its lines get a small budget per address.
TEST_F(RestEndpoints, RequestLinesAreLimitedPerClientAddress) {
  // Thirty allowed and thirty rejected requests from one client; each kind of message is checked
  // on its own.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(server.get("/api/devices").status, 200u);
    EXPECT_EQ(server.get("/api/state", {{"Origin", "http://evil.example"}, {"Host", "10.0.0.1:8080"}}).status, 403u);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  // The burst, and one line more for each second that a slow machine took.
  const std::size_t most = 10 + static_cast<std::size_t>(seconds.count());
  for (const char* message : {"REST: GET /api/devices", "Rejected cross-origin request"}) {
    SCOPED_TRACE(message);
    const auto logged = capture.with_message(message);
    EXPECT_GE(logged.size(), 10u);
    EXPECT_LE(logged.size(), most);
  }
}

TEST_F(RestEndpoints, ALongNameFromTheUrlIsLoggedCutWithItsLength) {
  // The message is 27 bytes of "REST: POST /api/interfaces/", then 5000 of name, then 9 of
  // "/activate": 5036 in all. Both the message and the field are cut to their first 1024 bytes.
  const std::string name(5000, 'n');
  EXPECT_EQ(server.send(http_request("POST", "/api/interfaces/" + name + "/activate")).status, 500u);
  const auto events = capture.events();
  // The message is matched by prefix, because the cut leaves no whole message to compare.
  const auto logged = std::find_if(events.begin(), events.end(),
                                   [](const auto& e) { return e.message.starts_with("REST: POST /api/interfaces/n"); });
  ASSERT_NE(logged, events.end());
  EXPECT_EQ(logged->message, ("REST: POST /api/interfaces/" + name).substr(0, 1024));
  EXPECT_EQ(logged->field("message_len"), std::to_string(5036));
  EXPECT_EQ(logged->field("interface"), name.substr(0, 1024));
  EXPECT_EQ(logged->field("interface_len"), "5000");
}

}  // namespace
}  // namespace vlz::test
