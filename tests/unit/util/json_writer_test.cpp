/*
 * Checks the JSON output helpers: string escaping, in a strict form and a lossy form that replaces
 * invalid UTF-8, shortest float text that reads back exactly, and RFC 3339 UTC timestamps. It also
 * checks Writer, which appends into a string the caller owns and places commas and colons itself.
 * Small wrappers run each free append function into a fresh string. Writer calls chain and nest.
 * Inside an object, a value follows key(), or member() writes the name and the value together.
 */
#include "util/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace vlz::json {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;

std::string escaped(std::string_view s) {
  std::string out;
  append_escaped(out, s);
  return out;
}

std::string f32_text(float v) {
  std::string out;
  append_f32(out, v);
  return out;
}

// Shortest is the default, so most tests only name the fraction mode when they want Micros.
std::string time_text(SysTime t, Fraction fraction = Fraction::Shortest) {
  std::string out;
  append_rfc3339(out, t, fraction);
  return out;
}

TEST(JsonWriterEscape, EscapesExactlyTheCharactersClientsExpect) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string_view("\x00", 1), "\\u0000"},
      {"\x01\x0b\x0e\x1b\x1f", "\\u0001\\u000b\\u000e\\u001b\\u001f"},
      {" ", " "},
      {"\x7f", "\x7f"},
      {"a/b</script>", "a/b</script>"},
      {"Grüße €1 😀", "Grüße €1 😀"},
      {"\u2028\u2029", "\u2028\u2029"},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

// Each invalid part becomes U+FFFD, bytes EF BF BD, before escaping is applied. The lone \xff
// gives one replacement, and the encoded surrogate ED A0 80 gives three. The truncated four-byte
// sequence F0 9F 98 gives one, which makes four replacements after é.
TEST(JsonWriterEscape, LossyVariantReplacesInvalidUtf8AndStillEscapes) {
  std::string out;
  append_escaped_lossy(out, "a\"\xff\n\xC3\xA9\xED\xA0\x80\xF0\x9F\x98");
  EXPECT_EQ(out, "a\\\"\xEF\xBF\xBD\\n\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  out.clear();
  append_escaped_lossy(out, "Grüße\t😀");
  EXPECT_EQ(out, "Grüße\\t😀");
}

// The text is the fewest digits that read back to the same float, and it always has a '.' or an
// exponent. Plain notation is used from 1e-6 up to just below 1e13. So 1e-7 and 1e13 switch to an
// exponent written without '+' or leading zeros, while 9999999e6 stays plain.
TEST(JsonWriterF32, ShortestTextWithFractionAndExponentOnlyOutsideThePlainRange) {
  struct Case {
    float in;
    std::string_view out;
  };
  const Case cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-0.5f, "-0.5"},
      {-18.5f, "-18.5"},
      {-90.0f, "-90.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {-12.25f, "-12.25"},
      {1e-6f, "0.000001"},
      {1.5e-6f, "0.0000015"},
      {1e-7f, "1e-7"},
      {-2.5e-7f, "-2.5e-7"},
      {9999999e6f, "9999999000000.0"},
      {1e13f, "1e13"},
      {1.5e13f, "1.5e13"},
      {16777216.0f, "16777216.0"},
      {10.1908455f, "10.1908455"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_text(c.in), c.out) << c.out;
}

// A fixed seed keeps the 20000 random bit patterns the same on every run. Infinities and NaNs are
// skipped because they have no JSON text. Comparing bits rather than values also checks the sign
// of zero. The '.' or 'e' check makes sure no float text looks like a JSON integer.
TEST(JsonWriterF32, EveryTextReadsBackAsTheSameFloat) {
  std::mt19937 rng(1312);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const auto v = std::bit_cast<float>(bits(rng));
    if (!std::isfinite(v)) continue;
    const std::string text = f32_text(v);
    EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)),
              std::bit_cast<std::uint32_t>(v))
        << text;
  }
}

// NaN, both infinities and an absent value are all written as null.
TEST(JsonWriterF32, AbsentInfiniteAndNanAreNull) {
  std::string out;
  Writer w(out);
  w.begin_array()
      .f32(std::nullopt)
      .f32(std::numeric_limits<float>::quiet_NaN())
      .f32(std::numeric_limits<float>::infinity())
      .f32(-std::numeric_limits<float>::infinity())
      .f32(-6.0f)
      .end_array();
  EXPECT_EQ(out, "[null,null,null,null,-6.0]");
}

// Shortest picks the fewest of 0, 3, 6 or 9 digits that still show the nanoseconds exactly: 250ms
// gives 3 digits, 250500us gives 6 and 1ns gives 9. Micros always writes 6 digits and truncates,
// so 999999999ns ends in .999999 and does not round up into the next second.
TEST(JsonWriterTime, FractionHasNoneThreeSixOrNineDigits) {
  const SysTime base = sys_days(std::chrono::year{2025} / 3 / 1) + 10h + 15min + 30s;
  struct Case {
    std::chrono::nanoseconds offset;
    std::string_view shortest;
    std::string_view micros;
  };
  const Case cases[] = {
      {0ns, "2025-03-01T10:15:30Z", "2025-03-01T10:15:30.000000Z"},
      {250ms, "2025-03-01T10:15:30.250Z", "2025-03-01T10:15:30.250000Z"},
      {250500us, "2025-03-01T10:15:30.250500Z", "2025-03-01T10:15:30.250500Z"},
      {1ns, "2025-03-01T10:15:30.000000001Z", "2025-03-01T10:15:30.000000Z"},
      {1us, "2025-03-01T10:15:30.000001Z", "2025-03-01T10:15:30.000001Z"},
      {123456789ns, "2025-03-01T10:15:30.123456789Z", "2025-03-01T10:15:30.123456Z"},
      {999999999ns, "2025-03-01T10:15:30.999999999Z", "2025-03-01T10:15:30.999999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(time_text(base + c.offset), c.shortest);
    EXPECT_EQ(time_text(base + c.offset, Fraction::Micros), c.micros);
  }
}

// Times before the epoch are taken down to the earlier second: -500ms gives 23:59:59.500 on the
// previous day, not a negative fraction. The latest SysTime prints all nine digits. Writer::time
// puts the same text inside quotes.
TEST(JsonWriterTime, CalendarEdges) {
  EXPECT_EQ(time_text(SysTime{}), "1970-01-01T00:00:00Z");
  EXPECT_EQ(time_text(SysTime{} - 500ms), "1969-12-31T23:59:59.500Z");
  EXPECT_EQ(time_text(sys_days(std::chrono::year{2024} / 2 / 29) + 23h + 59min + 59s),
            "2024-02-29T23:59:59Z");
  EXPECT_EQ(time_text(SysTime::max()), "2262-04-11T23:47:16.854775807Z");
  std::string out;
  Writer(out).time(SysTime{} + 5ms);
  EXPECT_EQ(out, "\"1970-01-01T00:00:00.005Z\"");
}

// A comma goes only before the second and later values of the same container, at every depth,
// empty containers included. raw() inserts its text as is and counts as one value, so the key
// after it still gets a comma.
TEST(JsonWriter, CommasOnlyBetweenSiblingsAtEveryLevel) {
  std::string out;
  Writer w(out);
  w.begin_object();
  w.key("empty_object").begin_object().end_object();
  w.key("empty_array").begin_array().end_array();
  w.key("nested").begin_array();
  w.begin_object().member("a", 1).member("b", true).end_object();
  w.begin_object().end_object();
  w.begin_array().begin_array().end_array().number(2).end_array();
  w.null();
  w.end_array();
  w.member("s", std::string("x\"y"));
  w.key("raw").raw("{\"k\":[1]}");
  w.key("after_raw").boolean(false);
  w.end_object();
  EXPECT_EQ(out,
            "{\"empty_object\":{},\"empty_array\":[],\"nested\":[{\"a\":1,\"b\":true},{},[[],2],null],"
            "\"s\":\"x\\\"y\",\"raw\":{\"k\":[1]},\"after_raw\":false}");
}

// Integers of every width are printed as decimal numbers; int8_t, for instance, comes out as -128
// rather than as a character. An absent optional string becomes null while an empty one becomes
// "". string_lossy replaces the invalid byte before quoting.
TEST(JsonWriter, ScalarForms) {
  std::string out;
  Writer w(out);
  w.begin_array()
      .number(std::numeric_limits<std::int8_t>::min())
      .number(std::numeric_limits<std::int16_t>::min())
      .number(std::int16_t{-1536})
      .number(std::numeric_limits<std::int64_t>::min())
      .number(std::numeric_limits<std::uint8_t>::max())
      .number(std::numeric_limits<std::uint64_t>::max())
      .number(0)
      .boolean(true)
      .optional_string(std::nullopt)
      .optional_string(std::string())
      .string_lossy("\xff")
      .end_array();
  EXPECT_EQ(out,
            "[-128,-32768,-1536,-9223372036854775808,255,18446744073709551615,0,true,null,\"\","
            "\"\xEF\xBF\xBD\"]");
}

// Member names go through the same escaping as string values.
TEST(JsonWriter, KeysAreEscapedLikeStrings) {
  std::string out;
  Writer(out).begin_object().member("a\"b\n", 3).end_object();
  EXPECT_EQ(out, "{\"a\\\"b\\n\":3}");
}

}  // namespace
}  // namespace vlz::json
