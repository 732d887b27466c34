/*
 * Builds the JSON reader's error messages: describe names a value by its kind, the builders wrap
 * that in fixed serde-style wording at a position, and text appends the line and column. Floats
 * print in shortest round-trip form, and strings are quoted with the writer's escaping.
 */
#include "util/json_error.hpp"

#include <fmt/core.h>

#include <charconv>

#include "util/json_writer.hpp"

namespace vlz::json {
namespace {

// Shortest text that reads back as the same double, always recognisable as a float: 1.0, 0.5,
// 1e300, 1.5e-7.
std::string float_text(double v) {
  char buf[32];
  // to_chars with no format writes the shortest text that reads back as the same double; 32 bytes
  // holds any such text.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, r.ptr);
  const auto e = text.find('e');
  if (e == std::string::npos) {
    // Text of only sign and digits, as to_chars writes for 1.0, gets ".0" so it reads as a float.
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
  }
  std::size_t digits = e + 1;
  // The plus sign and leading exponent zeros are dropped: 1e+300 becomes 1e300 and 1.5e-07 becomes
  // 1.5e-7.
  if (text[digits] == '+') text.erase(digits, 1);
  if (text[digits] == '-') ++digits;
  while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  return text;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  append_escaped(out, s);
  out.push_back('"');
  return out;
}

}  // namespace

std::string Error::text() const {
  return fmt::format("{} at line {} column {}", message_, position_.line, position_.column);
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Signed: return fmt::format("integer `{}`", v.as_signed());
    case Value::Kind::Unsigned: return fmt::format("integer `{}`", v.as_unsigned());
    case Value::Kind::Float:
      // A Float built from an integer too wide for 64 bits keeps its literal and is named as an
      // integer.
      if (const auto literal = v.big_integer_literal(); !literal.empty()) {
        return fmt::format("integer `{}`", literal);
      }
      return fmt::format("floating point `{}`", float_text(v.as_double()));
    case Value::Kind::String: return "string " + quoted(v.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  // Covers a Kind value outside the listed cases, for which the switch does not return.
  return "map";
}

Error invalid_type(const Value& v, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe(v), expected), v.position()};
}

Error invalid_value(const Value& v, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe(v), expected), v.position()};
}

Error invalid_length(std::size_t length, Position at, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", length, expected), at};
}

Error missing_field(std::string_view field, Position at) {
  return {fmt::format("missing field `{}`", field), at};
}

Error duplicate_field(std::string_view field, Position at) {
  return {fmt::format("duplicate field `{}`", field), at};
}

Error unknown_variant(std::string_view variant, std::span<const std::string_view> variants, Position at) {
  std::string message = fmt::format("unknown variant `{}`, expected one of ", variant);
  // Each name is backquoted and comma-separated in the order given, e.g. `a`, `b`.
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) message += ", ";
    message += fmt::format("`{}`", variants[i]);
  }
  return {std::move(message), at};
}

}  // namespace vlz::json
