/*
 * Tests append_json_line, which appends one event as a single JSON object followed by a newline.
 * Keys come in a fixed order: timestamp, level, and fields (message first, then each field in
 * order). Then come target, filename and line_number when there is a source location, and threadId
 * built from the given thread number. Invalid UTF-8 is replaced, control characters are escaped,
 * non-finite doubles become strings, and integers keep their full 64-bit range.
 */
#include "log/json_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace vlz::log {
namespace {

using namespace std::chrono;

// The time carries nanoseconds, but the output keeps six fractional digits.
const json::SysTime kTime = sys_days{2026y / 3 / 7} + 14h + 5min + 9s + 123456789ns;

// The thread number defaults to 7 and appears as ThreadId(7).
std::string line_for(const Event& event, std::uint64_t thread = 7) {
  std::string out;
  append_json_line(out, event, kTime, thread);
  return out;
}

TEST(LogJsonLine, ExactTextAndKeyOrder) {
  // debug() output already contains quotes and a backslash, so the JSON value escapes them a
  // second time.
  const std::string name = debug("A\"b");
  const std::vector<Field> fields = {{"address", "10.0.0.2"}, {"channel", std::uint8_t{3}},
                                     {"gain", -1024},         {"level_db", -18.5},
                                     {"online", true},        {"name", name}};
  const Event event{.level = Level::Warn,
                    .target = "vl_zaderivezu::state",
                    .message = "Device went silent",
                    .file = "src/state/app_state.cpp",
                    .line = 412,
                    .fields = fields};
  // Numbers stay unquoted JSON numbers, and the uint8_t 3 prints as 3 rather than as a character.
  EXPECT_EQ(line_for(event),
            R"({"timestamp":"2026-03-07T14:05:09.123456Z","level":"WARN","fields":{"message":"Device went silent",)"
            R"("address":"10.0.0.2","channel":3,"gain":-1024,"level_db":-18.5,"online":true,"name":"\"A\\\"b\""},)"
            R"("target":"vl_zaderivezu::state","filename":"src/state/app_state.cpp","line_number":412,)"
            R"x("threadId":"ThreadId(7)"})x"
            "\n");
}

TEST(LogJsonLine, WithoutSourceLocationTheKeysAreLeftOut) {
  const Event event{.level = Level::Info,
                    .target = "avahi",
                    .message = "Server startup complete",
                    .file = "",
                    .line = 0,
                    .fields = {}};
  EXPECT_EQ(
      line_for(event, 12),
      R"({"timestamp":"2026-03-07T14:05:09.123456Z","level":"INFO","fields":{"message":"Server startup complete"},)"
      R"x("target":"avahi","threadId":"ThreadId(12)"})x"
      "\n");
}

TEST(LogJsonLine, HostileTextStillGivesOneValidJsonLine) {
  // The value mixes invalid UTF-8 bytes, quotes, a newline and a raw escape byte.
  const std::string bad = "eth\xff\xfe\x80 \"x\"\n\x1b[31m";
  const std::vector<Field> fields = {
      {"interface", bad}, {"nan", std::nan("")}, {"inf", -std::numeric_limits<double>::infinity()}};
  const Event event{.level = Level::Error,
                    .target = "vl_zaderivezu\xc3",
                    .message = "Interface '\xe2\x82' not found",
                    .file = "src/net/x.cpp",
                    .line = 1,
                    .fields = fields};
  const auto line = line_for(event);
  ASSERT_EQ(line.back(), '\n');
  // The newline inside the value is escaped, so the only raw newline is the final one.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  const auto parsed = nlohmann::json::parse(line);  // throws on invalid JSON or invalid UTF-8
  // Each invalid byte becomes its own replacement character, three in a row here, while the escape
  // byte and newline come back intact after parsing.
  EXPECT_EQ(parsed["fields"]["interface"], "eth\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \"x\"\n\x1b[31m");
  // NaN and infinity have no JSON number form, so they are written as the strings "NaN" and
  // "-inf".
  EXPECT_EQ(parsed["fields"]["nan"], "NaN");
  EXPECT_EQ(parsed["fields"]["inf"], "-inf");
  // A lone lead byte at the end of the target is also replaced.
  EXPECT_EQ(parsed["target"], "vl_zaderivezu\xEF\xBF\xBD");
}

TEST(LogJsonLine, NumbersKeepTheirTypeAndRange) {
  const std::vector<Field> fields = {{"u64", std::numeric_limits<std::uint64_t>::max()},
                                     {"i64", std::numeric_limits<std::int64_t>::min()},
                                     {"whole", 2.0},
                                     {"tiny", 1e-7},
                                     {"f32", 0.5F}};
  const Event event{.level = Level::Trace, .target = "t", .message = "m", .file = "f", .line = 1, .fields = fields};
  const auto line = line_for(event);
  // The extremes of uint64 and int64 print exactly. A whole double keeps ".0", a small one uses
  // exponent form "1e-07", and the float 0.5 prints as 0.5.
  EXPECT_NE(line.find(R"("u64":18446744073709551615,"i64":-9223372036854775808,"whole":2.0,"tiny":1e-07,"f32":0.5})"),
            std::string::npos)
      << line;
  EXPECT_TRUE(nlohmann::json::accept(line));
}

}  // namespace
}  // namespace vlz::log
