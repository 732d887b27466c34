/*
 * Checks BoundedEvent, which takes an Event and a count of held-back lines and gives an event
 * whose texts are cut to kMaxTextBytes. A "_len" field with the whole length follows each cut
 * field, a "message_len" field leads when the message itself is cut, and a "suppressed" field
 * comes last when the count is not zero. The tests read the result back through shown(). The last
 * test takes a frame through VLZ_WARN into a capture and then through both line writers.
 */
#include "log/bounded_event.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "log/console_line.hpp"
#include "log/json_line.hpp"
#include "log/log.hpp"

namespace vlz::log {
namespace {

using Shown = std::vector<std::pair<std::string, std::string>>;

Event event_with(std::string_view message, const std::vector<Field>& fields) {
  // Level, target, file and line are fixed, so only the message and the fields vary between cases.
  return Event{.level = Level::Warn, .target = "t", .message = message, .file = "", .line = 0, .fields = fields};
}

// Each field's name and display text.
Shown shown(const Event& event) {
  Shown out;
  for (const auto& f : event.fields) {
    std::string value;
    // Values that are not text are read with as_unsigned; the tests here use only text and
    // unsigned numbers.
    if (f.value.kind() == Value::Kind::Text) {
      value = f.value.text();
    } else {
      value = std::to_string(f.value.as_unsigned());
    }
    out.emplace_back(f.name, value);
  }
  return out;
}

TEST(LogBoundedEvent, LongTextsAreCutWithTheirWholeLengthBesideThem) {
  // "over" is cut to its first kMaxTextBytes bytes and its length is shown as "1025", so
  // kMaxTextBytes is 1024 here.
  const std::string limit(kMaxTextBytes, 'a');
  const std::string over(kMaxTextBytes + 1, 'b');
  const std::string frame(65'002, 'c');
  // After the "a", two-byte characters: the limit falls inside the 512th.
  std::string accents = "a";
  // 1 + 513 × 2 = 1027 bytes. The 512th "é" takes bytes 1023 and 1024, so a cut at 1024 would
  // split it; the cut falls back to 1023 bytes, which is kMaxTextBytes - 1.
  for (int i = 0; i < 513; ++i) accents += "\u00e9";
  struct Case {
    const char* what;
    std::vector<Field> fields;
    Shown expected;
  };
  const Case cases[] = {
      {"short texts and numbers stay as they are",
       {{"remote", "10.0.0.9:5000"}, {"count", std::uint64_t{70'000}}},
       {{"remote", "10.0.0.9:5000"}, {"count", "70000"}}},
      {"a text of exactly the limit stays whole", {{"raw", limit}}, {{"raw", limit}}},
      {"one byte over is cut", {{"raw", over}}, {{"raw", over.substr(0, kMaxTextBytes)}, {"raw_len", "1025"}}},
      {"the length follows its own field, in order",
       {{"client_id", std::uint64_t{3}}, {"raw", frame}, {"error", "bad"}},
       {{"client_id", "3"}, {"raw", frame.substr(0, kMaxTextBytes)}, {"raw_len", "65002"}, {"error", "bad"}}},
      {"a character is not split",
       {{"name", accents}},
       {{"name", accents.substr(0, kMaxTextBytes - 1)}, {"name_len", "1027"}}},
      {"two long fields each get a length",
       {{"origin", over}, {"path", frame}},
       {{"origin", over.substr(0, kMaxTextBytes)},
        {"origin_len", "1025"},
        {"path", frame.substr(0, kMaxTextBytes)},
        {"path_len", "65002"}}},
  };
  for (const auto& c : cases) {
    const Event event = event_with("m", c.fields);
    // A count of 0 adds no "suppressed" field.
    const BoundedEvent bounded(event, 0);
    EXPECT_EQ(shown(bounded.event()), c.expected) << c.what;
    EXPECT_EQ(bounded.event().message, "m");
  }
}

TEST(LogBoundedEvent, ALongMessageIsCutWithItsLengthAsTheFirstField) {
  const std::string name(3000, 'n');
  const std::string message = "REST: POST /api/interfaces/" + name + "/activate";
  const std::vector<Field> fields = {{"interface", name}};
  const Event event = event_with(message, fields);
  const BoundedEvent bounded(event, 0);
  // 27 + 3000 + 9 = 3036 bytes, cut to 1024; its "message_len" comes before the event's own
  // fields.
  EXPECT_EQ(bounded.event().message, message.substr(0, kMaxTextBytes));
  const Shown expected = {{"message_len", std::to_string(message.size())},
                          {"interface", name.substr(0, kMaxTextBytes)},
                          {"interface_len", "3000"}};
  EXPECT_EQ(shown(bounded.event()), expected);
}

TEST(LogBoundedEvent, HeldBackLinesAreCountedLast) {
  const std::string frame(2000, 'x');
  const std::vector<Field> fields = {{"raw", frame}, {"client_id", std::uint64_t{1}}};
  const Event event = event_with("m", fields);
  const Shown expected = {
      {"raw", frame.substr(0, kMaxTextBytes)}, {"raw_len", "2000"}, {"client_id", "1"}, {"suppressed", "41"}};
  // "suppressed" comes after every field, including the "raw_len" inserted beside "raw".
  EXPECT_EQ(shown(BoundedEvent(event, 41).event()), expected);

  const std::vector<Field> none = {};
  EXPECT_EQ(shown(BoundedEvent(event_with("m", none), 0).event()), Shown{});
  // With no fields, a count of 0 leaves the list empty, and a count of 2 gives only "suppressed".
  EXPECT_EQ(shown(BoundedEvent(event_with("m", none), 2).event()), (Shown{{"suppressed", "2"}}));
}

// A hostile frame of the largest size a client may send, as both outputs write it.
TEST(LogBoundedEvent, BothOutputsOfAHostileFrameStayNearTheLimit) {
  std::string frame;
  while (frame.size() < 65'002) frame += "\x1b[2J\"\\\n";
  frame.resize(65'002);
  // A capture installed this way sees events after the emit path has cut them, so "raw" arrives
  // already at kMaxTextBytes.
  ScopedCapture capture;  // the emit road, so that the bounds apply as they do in the program
  VLZ_WARN("vl_zaderivezu::web", "WebSocket: failed to parse client command", {"client_id", std::uint64_t{7}},
           {"error", "key must be a string at line 1 column 2"}, {"raw", frame});
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field("raw")->size(), kMaxTextBytes);
  EXPECT_EQ(events[0].field("raw_len"), "65002");

  std::vector<Field> fields;
  // The views point into events, which stays alive for the rest of the test.
  for (const auto& [name, value] : events[0].fields) fields.push_back({name, std::string_view(value)});
  const Event event = event_with(events[0].message, fields);
  std::string json;
  append_json_line(json, event, std::chrono::system_clock::now(), 1);
  std::string console;
  append_console_line(console, event, std::chrono::system_clock::now(), Colours::On);
  // Escaping may grow each byte to at most six (\u001b, \u{1b} with its colours off).
  EXPECT_LT(json.size(), 6 * kMaxTextBytes + 400);
  EXPECT_LT(console.size(), 6 * kMaxTextBytes + 400);
  const auto parsed = nlohmann::json::parse(json);
  // Parsing the JSON gives back the frame's first kMaxTextBytes bytes exactly, so the cut and the
  // escaping together lose nothing else.
  EXPECT_EQ(parsed["fields"]["raw"].get<std::string>(), frame.substr(0, kMaxTextBytes));
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  EXPECT_EQ(console.find('\n'), console.size() - 1);
}

}  // namespace
}  // namespace vlz::log
