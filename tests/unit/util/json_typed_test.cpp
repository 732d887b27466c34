/*
 * Checks the typed readers that turn a parsed JSON Value into an integer of a chosen width, a
 * bool, a string, an optional string or an optional float, and the messages they return when the
 * value has the wrong kind or is out of range. Each case first parses its text with parse(). A
 * parse failure is recorded as its own test failure, and an empty Value is read in its place.
 * Successes and errors are both rendered as strings, so one table can hold both. The tests also
 * check that errors carry the position of the offending value, and that read_to writes its target
 * only when the read succeeds.
 */
#include "util/json_typed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "util/json_reader.hpp"

namespace vlz::json {
namespace {

// One table row, where outcome compares against message(), which holds no line or column; the
// position is checked separately through text().
struct Case {
  std::string_view json;
  std::string_view outcome;  // the value read, or the error message
};

// EXPECT_TRUE is used because gtest's ASSERT macros only work in functions returning void. A text
// that fails to parse is therefore reported here, and the caller then reads a default Value, so
// its own comparison fails too instead of the test stopping.
Value parsed(std::string_view text) {
  auto doc = parse(text);
  EXPECT_TRUE(doc.ok()) << text;
  return doc ? std::move(doc).value() : Value();
}

template <ReadableInteger I>
std::string integer_outcome(std::string_view text) {
  auto r = read_integer<I>(parsed(text));
  if (!r) return r.error().message();
  if constexpr (std::is_signed_v<I>) return std::to_string(static_cast<std::int64_t>(*r));
  return std::to_string(static_cast<std::uint64_t>(*r));
}

template <ReadableInteger I>
void expect_integers(std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(integer_outcome<I>(c.json), c.outcome) << c.json;
}

// The edges of each width are tried on both sides. "-0" counts as the integer 0 even for u8, and
// "1e0" is a floating point value even though it is whole, described as `1.0`. Literals beyond any
// 64-bit range, such as one below the i64 minimum read as u64, are still reported as integers with
// their full digits rather than as floats.
TEST(JsonTypedInteger, TakesOnlyIntegerLiteralsWithinTheTargetRange) {
  expect_integers<std::uint8_t>({
      {"0", "0"},
      {"255", "255"},
      {"-0", "0"},
      {"256", "invalid value: integer `256`, expected u8"},
      {"-1", "invalid value: integer `-1`, expected u8"},
      {"1.0", "invalid type: floating point `1.0`, expected u8"},
      {"1e0", "invalid type: floating point `1.0`, expected u8"},
      {"\"1\"", "invalid type: string \"1\", expected u8"},
      {"true", "invalid type: boolean `true`, expected u8"},
      {"null", "invalid type: null, expected u8"},
      {"[1]", "invalid type: sequence, expected u8"},
      {"{}", "invalid type: map, expected u8"},
  });
  expect_integers<std::int8_t>({
      {"-128", "-128"},
      {"127", "127"},
      {"-129", "invalid value: integer `-129`, expected i8"},
      {"128", "invalid value: integer `128`, expected i8"},
  });
  expect_integers<std::int16_t>({
      {"-32768", "-32768"},
      {"32767", "32767"},
      {"-32769", "invalid value: integer `-32769`, expected i16"},
      {"32768", "invalid value: integer `32768`, expected i16"},
      {"true", "invalid type: boolean `true`, expected i16"},
  });
  expect_integers<std::uint16_t>({
      {"65535", "65535"},
      {"65536", "invalid value: integer `65536`, expected u16"},
  });
  expect_integers<std::uint32_t>({
      {"4294967295", "4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
  });
  expect_integers<std::uint64_t>({
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "invalid value: integer `18446744073709551616`, expected u64"},
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"-9223372036854775809", "invalid value: integer `-9223372036854775809`, expected u64"},
      {"1.5", "invalid type: floating point `1.5`, expected u64"},
  });
  expect_integers<std::int64_t>({
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"-9223372036854775809", "invalid value: integer `-9223372036854775809`, expected i64"},
  });
}

// describe() always marks a float as one: 100.0 keeps its ".0", while 1e20 and 1.5e-7 use an
// exponent instead. A string is re-quoted with its escapes written back, so the parsed quote and
// newline appear as \" and \n.
TEST(JsonTypedDescribe, NamesFloatsAndStringsRecognisably) {
  const Case cases[] = {
      {"100.0", "floating point `100.0`"},   {"-0.0", "floating point `-0.0`"},
      {"1e20", "floating point `1e20`"},     {"1e300", "floating point `1e300`"},
      {"1.5e-7", "floating point `1.5e-7`"}, {"0.1", "floating point `0.1`"},
      {R"("a\"b\n")", R"(string "a\"b\n")"}, {"false", "boolean `false`"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(parsed(c.json)), c.outcome) << c.json;
}

// Only the JSON literals count: the integers 0 and 1 and the string "true" are all refused as
// booleans.
TEST(JsonTypedScalar, BoolOnlyFromTrueAndFalse) {
  EXPECT_TRUE(*read_bool(parsed("true")));
  EXPECT_FALSE(*read_bool(parsed("false")));
  const Case errors[] = {
      {"1", "invalid type: integer `1`, expected a boolean"},
      {"0", "invalid type: integer `0`, expected a boolean"},
      {"\"true\"", "invalid type: string \"true\", expected a boolean"},
      {"null", "invalid type: null, expected a boolean"},
  };
  for (const auto& c : errors) EXPECT_EQ(read_bool(parsed(c.json)).error().message(), c.outcome);
}

// Only null becomes nullopt. An empty string stays a present, empty value. The optional reader's
// errors say "expected a string", just as the plain reader's do.
TEST(JsonTypedScalar, StringsAndOptionalStrings) {
  EXPECT_EQ(*read_string(parsed(R"("")")), "");
  EXPECT_EQ(*read_string(parsed(R"("eth0")")), "eth0");
  EXPECT_EQ(read_string(parsed("null")).error().message(), "invalid type: null, expected a string");
  EXPECT_EQ(read_string(parsed("5")).error().message(), "invalid type: integer `5`, expected a string");

  EXPECT_EQ(*read_optional_string(parsed("null")), std::nullopt);
  EXPECT_EQ(*read_optional_string(parsed(R"("")")), std::optional<std::string>(""));
  EXPECT_EQ(*read_optional_string(parsed(R"("Kick")")), std::optional<std::string>("Kick"));
  EXPECT_EQ(read_optional_string(parsed("5")).error().message(),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_optional_string(parsed("[]")).error().message(),
            "invalid type: sequence, expected a string");
}

// Integers are accepted as well as floats, and every number rounds to the nearest float rather
// than failing. 2^64, one past the largest u64 above, is read fine; 1e-50 underflows to 0; past
// max plus half an ulp the result becomes infinity with the value's sign.
TEST(JsonTypedScalar, OptionalF32TakesAnyNumberAsTheNearestFloat) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct F32Case {
    std::string_view json;
    std::optional<float> value;
  };
  const F32Case cases[] = {
      {"null", std::nullopt},
      {"-12.5", -12.5f},
      {"-0.5", -0.5f},
      {"1", 1.0f},
      {"-90", -90.0f},
      {"0.1", 0.1f},
      {"18446744073709551616", 18446744073709551616.0f},
      {"1e-50", 0.0f},
      {"3.4028234663852886e38", kMax},
      {"3.4028235677973362e38", kMax},  // just under max + half an ulp: still max
      {"3.4028235677973366e38", kInf},  // max + half an ulp rounds to even, which is infinity
      {"1e300", kInf},
      {"-1e300", -kInf},
  };
  for (const auto& c : cases) {
    auto r = read_optional_f32(parsed(c.json));
    ASSERT_TRUE(r.ok()) << c.json;
    EXPECT_EQ(*r, c.value) << c.json;
  }
  // EXPECT_EQ cannot tell -0.0 from 0.0, so the sign is checked on its own.
  EXPECT_TRUE(std::signbit(**read_optional_f32(parsed("-0.0"))));
  EXPECT_EQ(read_optional_f32(parsed("\"1\"")).error().message(), "invalid type: string \"1\", expected f32");
  EXPECT_EQ(read_optional_f32(parsed("true")).error().message(),
            "invalid type: boolean `true`, expected f32");
  EXPECT_EQ(read_optional_f32(parsed("{}")).error().message(), "invalid type: map, expected f32");
}

// text() appends " at line L column C", both counted from 1, and the column is that of the value's
// last character. In the line `  "fs": "1",` the value "1" ends with its closing quote at column
// 11, and in `  "led": 256` the 6 is column 12.
TEST(JsonTypedErrors, CarryThePositionOfTheOffendingValue) {
  const Value doc = parsed("{\n  \"fs\": \"1\",\n  \"led\": 256\n}");
  EXPECT_EQ(read_integer<std::uint8_t>(doc.members()[0].value).error().text(),
            "invalid type: string \"1\", expected u8 at line 2 column 11");
  EXPECT_EQ(read_integer<std::uint8_t>(doc.members()[1].value).error().text(),
            "invalid value: integer `256`, expected u8 at line 3 column 12");
}

// read_to chooses the reader from the target's type: uint8_t as an integer, optional<string> as an
// optional string, bool as a boolean. A failed read leaves the old value. A successful null read
// into an optional empties it.
TEST(JsonTypedReadTo, AssignsOnlyOnSuccess) {
  std::uint8_t fs = 7;
  EXPECT_FALSE(read_to(parsed("256"), fs).ok());
  EXPECT_EQ(fs, 7);
  EXPECT_TRUE(read_to(parsed("2"), fs).ok());
  EXPECT_EQ(fs, 2);

  std::optional<std::string> name = "old";
  EXPECT_FALSE(read_to(parsed("1"), name).ok());
  EXPECT_EQ(name, "old");
  EXPECT_TRUE(read_to(parsed("null"), name).ok());
  EXPECT_EQ(name, std::nullopt);

  bool locked = true;
  EXPECT_FALSE(read_to(parsed("0"), locked).ok());
  EXPECT_TRUE(locked);
}

// Wraps the key text in "{...:null}" so it becomes the first member's name, then reads that name
// as an integer of type I.
template <ReadableInteger I>
std::string key_outcome(std::string_view key_json) {
  const Value doc = parsed(std::string(1, '{').append(key_json).append(":null}"));
  auto r = read_integer_key<I>(doc.members()[0]);
  if (!r) return r.error().message();
  if constexpr (std::is_signed_v<I>) return std::to_string(static_cast<std::int64_t>(*r));
  return std::to_string(static_cast<std::uint64_t>(*r));
}

// A key must be a string whose content is exactly a JSON integer literal. Leading zeros, '+',
// spaces, a fraction, an exponent, a lone '-' and the empty string are all refused as "invalid
// type: string". Only a well-formed literal that is out of range is reported as "invalid value:
// integer". "-0" is allowed and gives 0.
TEST(JsonTypedIntegerKey, KeysWrittenAsJsonIntegers) {
  const Case cases[] = {
      {R"("0")", "0"},
      {R"("12")", "12"},
      {R"("-0")", "0"},
      {R"("18446744073709551615")", "18446744073709551615"},
      {R"("18446744073709551616")", "invalid value: integer `18446744073709551616`, expected u64"},
      {R"("-1")", "invalid value: integer `-1`, expected u64"},
      {R"("x")", "invalid type: string \"x\", expected u64"},
      {R"("")", "invalid type: string \"\", expected u64"},
      {R"("01")", "invalid type: string \"01\", expected u64"},
      {R"("+1")", "invalid type: string \"+1\", expected u64"},
      {R"(" 1")", "invalid type: string \" 1\", expected u64"},
      {R"("1.0")", "invalid type: string \"1.0\", expected u64"},
      {R"("1e2")", "invalid type: string \"1e2\", expected u64"},
      {R"("-")", "invalid type: string \"-\", expected u64"},
      {R"("\"3\"")", R"(invalid type: string "\"3\"", expected u64)"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_outcome<std::uint64_t>(c.json), c.outcome) << c.json;
  EXPECT_EQ(key_outcome<std::uint8_t>(R"("256")"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(key_outcome<std::int16_t>(R"("-32768")"), "-32768");
  EXPECT_EQ(key_outcome<std::int16_t>(R"("-32769")"), "invalid value: integer `-32769`, expected i16");
  EXPECT_EQ(key_outcome<std::int64_t>(R"("-9223372036854775809")"),
            "invalid value: integer `-9223372036854775809`, expected i64");

  // Key errors carry a position too. In the line ` "x": 1` the key's closing quote is column 4,
  // which is consistent with the value errors above.
  const Value doc = parsed("{\n \"x\": 1}");
  EXPECT_EQ(read_integer_key<std::uint64_t>(doc.members()[0]).error().text(),
            "invalid type: string \"x\", expected u64 at line 2 column 4");
}

}  // namespace
}  // namespace vlz::json
