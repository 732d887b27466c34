/*
 * Tests debug(), which renders values in a quoted, escaped form. Strings appear in double quotes
 * with backslash escapes, optionals as Some(...) or None, vectors as bracketed comma-separated
 * lists and paths as quoted strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "log/log.hpp"

namespace vlz::log {
namespace {

TEST(LogDebugForm, TextIsQuotedWithEscapes) {
  EXPECT_EQ(debug("eth0"), "\"eth0\"");
  EXPECT_EQ(debug(std::string("eth0")), "\"eth0\"");
  EXPECT_EQ(debug(std::string_view("a\"b\\c")), R"("a\"b\\c")");
  EXPECT_EQ(debug(std::string_view("l1\nl2\r\t\x1b\x7f")), R"("l1\nl2\r\t\u{1b}\u{7f}")");
  EXPECT_EQ(debug(std::string_view("\0x", 2)), R"("\u{0}x")");
  // Non-ASCII UTF-8 text passes through unescaped.
  EXPECT_EQ(debug(std::string_view("Zürich")), "\"Zürich\"");
}

TEST(LogDebugForm, OptionalListAndPath) {
  EXPECT_EQ(debug(std::optional<std::string>("eth0")), "Some(\"eth0\")");
  EXPECT_EQ(debug(std::optional<std::string>()), "None");
  EXPECT_EQ(debug(std::vector<std::string>{"a", "b\"c"}), R"(["a", "b\"c"])");
  EXPECT_EQ(debug(std::vector<std::string>{}), "[]");
  EXPECT_EQ(debug(std::filesystem::path("/home/u/.local/share/vl-zaderivezu/config.json")),
            "\"/home/u/.local/share/vl-zaderivezu/config.json\"");
}

}  // namespace
}  // namespace vlz::log
