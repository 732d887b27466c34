/*
 * Tests json::parse against strict JSON. Every rejected input must produce an exact message ending
 * in a 1-based line and a column counted in bytes. Accepted documents keep members in document
 * order with duplicates, numbers keep the kind of their literal, and strings come out unescaped as
 * UTF-8. Each value records the position just after it, and nesting is capped by a depth limit.
 * error_text folds success and failure into one string so that each case compares with a single
 * EXPECT_EQ.
 */
#include "util/json_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vlz::json {
namespace {

// Returns "accepted" on success, so a wrongly accepted input shows up as that word in the
// mismatch.
std::string error_text(std::string_view text, std::size_t max_depth = kDefaultMaxDepth) {
  auto r = parse(text, max_depth);
  return r ? "accepted" : r.error().text();
}

TEST(JsonReaderStrictness, AcceptsJsonWithBlanksAroundEveryToken) {
  // Covers every escape, a surrogate pair, raw multibyte UTF-8 and all four JSON blanks between
  // tokens.
  const std::string_view accepted[] = {
      "0",
      "-0",
      "1.5e-3",
      "1E+2",
      "true",
      "null",
      "\"\"",
      "[]",
      "{}",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" :\r\n{ } }\n\t ",
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\ud83d\\ude00\"",
      "\"Grüße 😀\"",
      "[[[[[[[[[[]]]]]]]]]]",
  };
  for (auto text : accepted) EXPECT_TRUE(parse(text).ok()) << text;
}

TEST(JsonReaderStrictness, RejectsEverythingThatIsNotStrictJson) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Worked columns: an empty text fails at column 0, before any byte, and "{" at column 1, the
  // last byte there is. "1e999" fails at column 5, after the whole literal. "0x10" and "01" fail
  // as trailing characters at column 2, because a leading 0 ends the number, while "1." fails
  // inside the number itself.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      // Comments, trailing commas, single quotes, bare words.
      {"// note\n{}", "expected value at line 1 column 1"},
      {"/* note */ {}", "expected value at line 1 column 1"},
      {"{\"a\":1 /* note */}", "expected `,` or `}` at line 1 column 8"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{'a':1}", "key must be a string at line 1 column 2"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 7"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 10"},
      {"[1 2]", "expected `,` or `]` at line 1 column 5"},
      {"{\"a\":]", "expected value at line 1 column 6"},
      {"tru", "expected value at line 1 column 3"},
      {"True", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      // Numbers outside the JSON grammar or range.
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"1.", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"1e", "invalid number at line 1 column 2"},
      {"0x10", "trailing characters at line 1 column 2"},
      {"01", "trailing characters at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 5"},
      // Strings: raw control characters, bad escapes, lone surrogates, invalid UTF-8.
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xF0\x9F\x98\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\xC3\xA9", "expected value at line 1 column 1"},
      // Only the four JSON blanks count as white space; no byte order mark.
      {"\v1", "expected value at line 1 column 1"},
      {"\xC2\xA0"
       "1",
       "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      // One value and nothing after it.
      {"{} {}", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"[]]", "trailing characters at line 1 column 3"},
      // A NUL byte ends nothing.
      {std::string_view("{}\0", 3), "trailing characters at line 1 column 3"},
      {std::string_view("{} \0 {}", 6), "trailing characters at line 1 column 4"},
      {std::string_view("[1\0]", 4), "expected `,` or `]` at line 1 column 3"},
      {std::string_view("[\0]", 3), "expected value at line 1 column 2"},
      {std::string_view("\0", 1), "expected value at line 1 column 1"},
      {std::string_view("\"a\0\"", 4),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.text), c.error) << c.text;
}

TEST(JsonReaderTree, KeepsMembersInDocumentOrderWithDuplicates) {
  // The tree keeps both "b" members and the empty key; read_struct is where a repeated known field
  // becomes a duplicate field error.
  auto doc = parse(R"({"b":1,"a":2,"b":3,"":4})");
  ASSERT_TRUE(doc.ok());
  const auto& members = doc->members();
  ASSERT_EQ(members.size(), 4u);
  const std::string_view keys[] = {"b", "a", "b", ""};
  const std::uint64_t values[] = {1, 2, 3, 4};
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].key, keys[i]);
    EXPECT_EQ(members[i].value.as_unsigned(), values[i]);
  }
}

TEST(JsonReaderTree, NumbersKeepTheKindOfTheirLiteral) {
  // The kind follows the literal's spelling: 0 is Unsigned but -0 is Signed, and 1.0 is Float
  // although integral. Integers beyond the uint64 or int64 range become Float, with
  // big_integer_literal holding their digits; for ordinary floats that literal stays empty.
  auto doc = parse(
      "[0, -0, -1, 18446744073709551615, -9223372036854775808, 1.0, 1e2, -0.5, "
      "18446744073709551616, -9223372036854775809, 100000000000000000000000]");
  ASSERT_TRUE(doc.ok()) << doc.error().text();
  const auto& v = doc->items();
  ASSERT_EQ(v.size(), 11u);
  EXPECT_EQ(v[0].kind(), Value::Kind::Unsigned);
  EXPECT_EQ(v[0].as_unsigned(), 0u);
  EXPECT_EQ(v[1].kind(), Value::Kind::Signed);
  EXPECT_EQ(v[1].as_signed(), 0);
  EXPECT_EQ(v[2].as_signed(), -1);
  EXPECT_EQ(v[3].as_unsigned(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(v[4].as_signed(), std::numeric_limits<std::int64_t>::min());
  for (std::size_t i = 5; i < 8; ++i) {
    EXPECT_EQ(v[i].kind(), Value::Kind::Float);
    EXPECT_TRUE(v[i].big_integer_literal().empty());
  }
  EXPECT_EQ(v[5].as_double(), 1.0);
  EXPECT_EQ(v[6].as_double(), 100.0);
  EXPECT_EQ(v[7].as_double(), -0.5);
  EXPECT_EQ(v[8].kind(), Value::Kind::Float);
  EXPECT_EQ(v[8].big_integer_literal(), "18446744073709551616");
  // 2^64 is exactly representable as a double, so this comparison is exact.
  EXPECT_EQ(v[8].as_double(), 18446744073709551616.0);
  EXPECT_EQ(v[9].big_integer_literal(), "-9223372036854775809");
  EXPECT_EQ(v[10].big_integer_literal(), "100000000000000000000000");
}

TEST(JsonReaderTree, StringsAreUnescapedUtf8) {
  auto doc = parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude00", "\u0000", "é"])");
  ASSERT_TRUE(doc.ok());
  const auto& v = doc->items();
  EXPECT_EQ(v[0].as_string(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(v[1].as_string(), "é€");
  EXPECT_EQ(v[2].as_string(), "😀");
  EXPECT_EQ(v[3].as_string(), std::string(1, '\0'));
  EXPECT_EQ(v[4].as_string(), "é");
}

TEST(JsonReaderPositions, EachValueRecordsWhereTheReaderStoodAfterIt) {
  // Columns count bytes from 1; the é takes two.
  const std::string_view text =
      "{\"a\": 1,\n"
      " \"bé\": [true, null, -5, 1.5e3, \"x\"],\r\n"
      "\"c\":{}}";
  auto doc = parse(text);
  ASSERT_TRUE(doc.ok());
  const auto& m = doc->members();
  EXPECT_EQ(m[0].key_position, (Position{1, 4}));
  EXPECT_EQ(m[0].value.position(), (Position{1, 7}));
  EXPECT_EQ(m[1].key_position, (Position{2, 6}));
  const Position items[] = {{2, 13}, {2, 19}, {2, 23}, {2, 30}, {2, 35}};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(m[1].value.items()[i].position(), items[i]) << i;
  EXPECT_EQ(m[1].value.position(), (Position{2, 36}));
  EXPECT_EQ(m[2].value.position(), (Position{3, 6}));
  EXPECT_EQ(doc->position(), (Position{3, 7}));
}

TEST(JsonReaderPositions, NumberAtTheEndOfALineStaysOnItsLine) {
  auto doc = parse("[\n  12\n,\n  -3\n]");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->items()[0].position(), (Position{2, 4}));
  EXPECT_EQ(doc->items()[1].position(), (Position{4, 4}));
  auto top = parse("42");
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->position(), (Position{1, 2}));
}

TEST(JsonReaderPositions, ErrorsOnLaterLines) {
  EXPECT_EQ(error_text("{\n  \"a\": 1,\n  \"b\": tru\n}"), "expected value at line 3 column 10");
  EXPECT_EQ(error_text("[\n1\n,\n2x]"), "expected `,` or `]` at line 4 column 2");
  EXPECT_EQ(error_text("{}\n\n  x"), "trailing characters at line 3 column 3");
}

TEST(JsonReaderDepth, NestingUpToTheCapIsReadAndOneMoreIsRefused) {
  // Builds depth levels of either "[" or {"a": around a 1, then appends depth closers; each object
  // level is five bytes.
  const auto nested = [](std::size_t depth, char open, char close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? "{\"a\":" : "[";
    text += "1";
    text += std::string(depth, close);
    return text;
  };
  EXPECT_TRUE(parse(nested(kDefaultMaxDepth, '[', ']')).ok());
  // With 128 levels allowed, the 129th [ stands at column 129. At five bytes per object level, the
  // 129th { stands at 128 × 5 + 1 = 641.
  EXPECT_EQ(error_text(nested(kDefaultMaxDepth + 1, '[', ']')),
            "recursion limit exceeded at line 1 column 129");
  EXPECT_TRUE(parse(nested(kDefaultMaxDepth, '{', '}')).ok());
  EXPECT_EQ(error_text(nested(kDefaultMaxDepth + 1, '{', '}')),
            "recursion limit exceeded at line 1 column 641");
  EXPECT_TRUE(parse(nested(2, '[', ']'), 2).ok());
  // With a cap of 2, the third opener is refused where it stands: column 3 here and column 7 in
  // the mixed case, so arrays and objects count toward the same depth.
  EXPECT_EQ(error_text("[[[1]]]", 2), "recursion limit exceeded at line 1 column 3");
  EXPECT_EQ(error_text("[{\"a\":[]}]", 2), "recursion limit exceeded at line 1 column 7");
}

TEST(JsonReaderDepth, DepthBombIsRefusedWithoutCrashing) {
  // The error comes at column 129 whether or not the brackets are closed, so reading stops at the
  // cap instead of descending 100000 levels.
  EXPECT_EQ(error_text(std::string(100000, '[')), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(error_text(std::string(100000, '[') + std::string(100000, ']')),
            "recursion limit exceeded at line 1 column 129");
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"\":";
  // Each level here is four bytes, {"":, so the 129th opener stands at 128 × 4 + 1 = 513.
  EXPECT_EQ(error_text(objects), "recursion limit exceeded at line 1 column 513");
}

TEST(JsonReaderDepth, WideDocumentsAreNoProblem) {
  std::string text = "[";
  // Twenty thousand siblings, each only three levels deep, must not add up toward the depth limit.
  for (int i = 0; i < 20000; ++i) text += i == 0 ? "{\"k\":[1]}" : ",{\"k\":[1]}";
  text += "]";
  auto doc = parse(text);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->items().size(), 20000u);
}

}  // namespace
}  // namespace vlz::json
