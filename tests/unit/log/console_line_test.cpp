/*
 * Tests append_console_line, which turns one Event and a timestamp into a single readable line
 * appended to a string. The line holds the timestamp with microseconds and a Z, then the level
 * right-aligned to five characters, the target with a colon, and the file:line location when there
 * is one. The message and key=value fields follow, and one newline ends the line. With
 * Colours::On, the time, level, target, location and each field key get their own style escape
 * followed by a reset. Text that comes from the event is escaped, so it cannot add terminal
 * control sequences or extra lines.
 */
#include "log/console_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vlz::log {
namespace {

using namespace std::chrono;

// The time carries nanoseconds, but the console keeps only six fractional digits, so 123456789ns
// prints as .123456.
const json::SysTime kTime = sys_days{2026y / 3 / 7} + 14h + 5min + 9s + 123456789ns;

// Builds a fresh string for each call, because append_console_line appends rather than replaces.
std::string line_for(const Event& event, Colours colours) {
  std::string out;
  append_console_line(out, event, kTime, colours);
  return out;
}

// Field values mix text and an integer, and both print bare, without quotes.
const std::vector<Field> kFields = {{"address", "10.0.0.2"}, {"channel", 3}};
const Event kEvent{.level = Level::Info,
                   .target = "vl_zaderivezu::state",
                   .message = "Device online",
                   .file = "src/state/app_state.cpp",
                   .line = 88,
                   .fields = kFields};

TEST(LogConsoleLine, PlainWhenColoursAreOff) {
  // With colours off, two spaces follow the timestamp: one is the separator and one pads the
  // four-letter INFO to five characters.
  EXPECT_EQ(line_for(kEvent, Colours::Off),
            "2026-03-07T14:05:09.123456Z  INFO vl_zaderivezu::state: src/state/app_state.cpp:88: Device online "
            "address=10.0.0.2 channel=3\n");
}

TEST(LogConsoleLine, ColoursSetOffTimeLevelTargetAndLocation) {
  EXPECT_EQ(line_for(kEvent, Colours::On),
            "\x1b[2m2026-03-07T14:05:09.123456Z\x1b[0m \x1b[32m INFO\x1b[0m \x1b[2mvl_zaderivezu::state:\x1b[0m "
            "\x1b[2msrc/state/app_state.cpp:88:\x1b[0m Device online \x1b[3maddress\x1b[0m=10.0.0.2 "
            "\x1b[3mchannel\x1b[0m=3\n");
}

// Level names are right-aligned in a five-wide column, so INFO and WARN get an extra leading
// space.
TEST(LogConsoleLine, LevelsArePaddedToFive) {
  for (const auto& [level, text] : std::vector<std::pair<Level, std::string>>{{Level::Trace, " TRACE "},
                                                                              {Level::Debug, " DEBUG "},
                                                                              {Level::Info, "  INFO "},
                                                                              {Level::Warn, "  WARN "},
                                                                              {Level::Error, " ERROR "}}) {
    Event event = kEvent;
    event.level = level;
    EXPECT_NE(line_for(event, Colours::Off).find("Z" + text + "vl_zaderivezu"), std::string::npos) << text;
  }
}

TEST(LogConsoleLine, OutsideTextCannotInjectEscapesOrSplitTheLine) {
  const std::string hostile =
      "eth0\x1b]0;owned\x07\x1b[2J\r\nfake line\x7f\xc2\x9b"
      "31m\xff";
  const std::vector<Field> fields = {{"interface", hostile}};
  const Event event{.level = Level::Warn,
                    .target = "vl_zaderivezu::web",
                    .message = hostile,
                    .file = "src/web/rest.cpp",
                    .line = 5,
                    .fields = fields};
  const std::string escaped = "eth0\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\r\\nfake line\\u{7f}\\u{9b}31m\xEF\xBF\xBD";
  EXPECT_EQ(line_for(event, Colours::Off),
            "2026-03-07T14:05:09.123456Z  WARN vl_zaderivezu::web: src/web/rest.cpp:5: " + escaped +
                " interface=" + escaped + "\n");
  // With colours on, the only escapes are the line's own styles.
  const auto coloured = line_for(event, Colours::On);
  // The ten escapes are exactly the line's own styling: five styled spans (time, level, target,
  // location and the one field key), each with a start and a reset.
  EXPECT_EQ(std::count(coloured.begin(), coloured.end(), '\x1b'), 10);
  // The only newline is the terminator, so the CR LF in the input did not split the line.
  EXPECT_EQ(std::count(coloured.begin(), coloured.end(), '\n'), 1);
}

TEST(LogConsoleLine, WithoutSourceLocationTheLocationIsLeftOut) {
  const Event event{
      .level = Level::Info, .target = "avahi", .message = "Joining group", .file = "", .line = 0, .fields = {}};
  EXPECT_EQ(line_for(event, Colours::Off), "2026-03-07T14:05:09.123456Z  INFO avahi: Joining group\n");
}

}  // namespace
}  // namespace vlz::log
