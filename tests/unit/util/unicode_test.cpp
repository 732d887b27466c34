#include "util/unicode.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <string>

namespace vlz::unicode {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Case {
  std::string_view in;
  std::string_view out;
};

TEST(UnicodeUpper, FullMappingOfTheRootLocale) {
  const Case cases[] = {
      {"", ""},
      {"vl-mk8+", "VL-MK8+"},
      {"straße", "STRASSE"},
      {"ǆ", "Ǆ"},    // U+01C6, the lower case of a digraph, becomes the upper case, not the title case
      {"ǅ", "Ǆ"},    // title case U+01C5 too
      {"σς", "ΣΣ"},  // final sigma has the same upper case
      {"ı", "I"},    // dotless i
      {"i", "I"},
      {"İ", "İ"},
      {"ŉ", "ʼN"},                  // one character becomes two
      {"ﬃ", "FFI"},                 // one character becomes three
      {"ΐ", "\u0399\u0308\u0301"},  // and into a letter with two combining marks
      {"Grüße 123 😀", "GRÜSSE 123 😀"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << c.in;
}

TEST(UnicodeUpper, DoesNotFollowTheDefaultLocale) {
  const icu::Locale previous = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string upper = to_upper("vlmk8i");
  icu::Locale::setDefault(previous, status);
  EXPECT_EQ(upper, "VLMK8I");
}

TEST(UnicodeUpper, IllFormedBytesPassThrough) {
  EXPECT_EQ(to_upper("a\xFF"
                     "b\xC3"),
            "A\xFF"
            "B\xC3");
}

TEST(UnicodeTrim, RemovesWhiteSpacePropertyCharactersAtBothEnds) {
  const Case cases[] = {
      {"", ""},
      {"eth0", "eth0"},
      {" \t\n\v\f\r eth0 \r\n", "eth0"},
      {"\u0085\u00A0a b\u1680\u2000\u200A", "a b"},
      {"\u2028\u2029\u202F\u205F\u3000Kick\u3000", "Kick"},
      {"\u00A0\u3000", ""},
      {"   ", ""},
      {"a\u00A0\u3000b", "a\u00A0\u3000b"},  // inside stays
      {"\u200Bx\u200B", "\u200Bx\u200B"},    // zero width space has no White_Space property
      {"\uFEFFx", "\uFEFFx"},                // nor has the byte order mark
      {"\u180Ex", "\u180Ex"},                // nor, since Unicode 6.3, the Mongolian vowel separator
      {" \xFF ", "\xFF"},                    // an ill-formed byte is not white space
      {"\xC2 x", "\xC2 x"},                  // a truncated sequence neither
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(UnicodeValidity, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
  // `before` and then n replacement characters.
  const auto r = [](int n, std::string_view before = {}) {
    std::string s(before);
    for (int i = 0; i < n; ++i) s += kReplacement;
    return s;
  };
  struct Bad {
    std::string_view in;
    std::string out;
  };
  const Bad cases[] = {
      {"\x80", r(1)},              // lone continuation byte
      {"\xC0\xAF", r(2)},          // overlong '/'
      {"\xE0\x80\xAF", r(3)},      // overlong, three bytes
      {"\xF0\x80\x80\xAF", r(4)},  // overlong, four bytes
      {"\xED\xA0\x80", r(3)},      // surrogate U+D800 encoded in UTF-8
      {"\xED\xBF\xBF", r(3)},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", r(4)},  // beyond U+10FFFF
      {"\xF0\x9F\x98", r(1)},      // truncated emoji
      {"a\xC3", r(1, "a")},        // truncated at the end
      {"\xC3(", r(1) + "("},       // truncated before ASCII
      {"\xFE\xFF", r(2)},
      {"ok\xE2\x82"
       "ok",
       r(1, "ok") + "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_valid_utf8(c.in)) << c.in;
    EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.in)));
    EXPECT_EQ(code_point_count(c.in), code_point_count(c.out)) << c.in;
  }
}

TEST(UnicodeValidity, WellFormedTextIsKept) {
  const std::string_view cases[] = {
      "",
      "eth0",
      std::string_view("a\0b", 3),
      "\x7F",
      "é€😀",
      "\uFFFF\uFDD0",  // noncharacters are well-formed
      "\U0010FFFF",
      "\uD7FF\uE000",  // the neighbours of the surrogates
  };
  for (auto s : cases) {
    EXPECT_TRUE(is_valid_utf8(s)) << s;
    EXPECT_EQ(to_valid_utf8(s), s);
  }
}

TEST(UnicodeCount, CountsCodePointsNotBytes) {
  EXPECT_EQ(code_point_count(""), 0u);
  EXPECT_EQ(code_point_count("Kick"), 4u);
  EXPECT_EQ(code_point_count("é"), 1u);
  EXPECT_EQ(code_point_count("😀"), 1u);
  EXPECT_EQ(code_point_count("e\u0301"), 2u);  // a combining mark is a character of its own
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "ß";
  EXPECT_EQ(code_point_count(sixty_four), 64u);
  EXPECT_EQ(code_point_count(sixty_four + "x"), 65u);
}

TEST(UnicodePrefix, CutsOnlyBetweenCharacters) {
  struct PrefixCase {
    std::string_view text;
    std::size_t max_bytes;
    std::string_view prefix;
  };
  const PrefixCase cases[] = {
      {"", 4, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab\u00e9", 3, "ab"},  // the two bytes of é stay together
      {"ab\u00e9", 4, "ab\u00e9"},
      {"a\u20ac", 3, "a"},       // € has three bytes
      {"a\U0001F600z", 4, "a"},  // 😀 has four
      {"a\U0001F600z", 5, "a\U0001F600"},
      {"\u00e9", 0, ""},
      {"ab\x80\x80\x80\x80", 4, "ab\x80\x80"},  // stray trail bytes belong to no character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix) << c.text << " " << c.max_bytes;
  }
}

}  // namespace
}  // namespace vlz::unicode
