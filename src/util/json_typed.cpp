/*
 * Turns parsed values into C++ types by checking kind and range. The integer templates in the
 * header pass their type's limits and name to the 64-bit readers here, which report an
 * out-of-range integer as an invalid value and any other kind as an invalid type. Member keys are
 * read as integers from their text with from_chars. Struct reads mark the fields they meet in a
 * 64-bit mask, then end with the required-field or array-length check. Each error carries the
 * position of the value or key at fault.
 */
#include "util/json_typed.hpp"

#include <fmt/core.h>

#include <charconv>
#include <cmath>

#include "util/json_writer.hpp"

namespace vlz::json {
namespace {

// Used for keys that look like integers but do not fit the target; e.g. "300" for u8 gives
// "invalid value: integer `300`, expected u8".
Error invalid_integer(std::string_view literal, Position at, std::string_view type) {
  return {fmt::format("invalid value: integer `{}`, expected {}", literal, type), at};
}

// A key as JSON writes an integer: an optional minus sign, then 0 or digits without a leading 0.
bool is_integer_literal(std::string_view s) {
  // "-" alone leaves an empty string and is rejected; "-0" passes because a single 0 is allowed,
  // while "01" and "-01" fail.
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty() || (s.front() == '0' && s.size() > 1)) return false;
  return s.find_first_not_of("0123456789") == std::string_view::npos;
}

Error key_not_integer(const Member& m, std::string_view type) {
  std::string text = "invalid type: string \"";
  append_escaped(text, m.key);
  text += fmt::format("\", expected {}", type);
  return {std::move(text), m.key_position};
}

}  // namespace

namespace detail {

Result<std::uint64_t, Error> read_unsigned(const Value& v, std::uint64_t max, std::string_view type) {
  switch (v.kind()) {
    case Value::Kind::Unsigned:
      // Only literals without a minus sign come here; e.g. 300 for u8 (max 255) is an invalid
      // value, not an invalid type.
      if (v.as_unsigned() <= max) return v.as_unsigned();
      return fail(invalid_value(v, type));
    case Value::Kind::Signed:
      // Only -0 is a signed literal that an unsigned type holds.
      if (v.as_signed() == 0) return std::uint64_t{0};
      return fail(invalid_value(v, type));
    // An integer literal beyond 64 bits is stored as Float with its text kept, so it is reported
    // as an out-of-range value; a fraction or exponent is a wrong type.
    case Value::Kind::Float:
      if (!v.big_integer_literal().empty()) return fail(invalid_value(v, type));
      return fail(invalid_type(v, type));
    default: return fail(invalid_type(v, type));
  }
}

Result<std::int64_t, Error> read_signed(const Value& v, std::int64_t min, std::int64_t max,
                                        std::string_view type) {
  switch (v.kind()) {
    case Value::Kind::Unsigned:
      // max is non-negative for every signed target, so the cast keeps its value; e.g. 200 for i8
      // fails against 127.
      if (v.as_unsigned() <= static_cast<std::uint64_t>(max))
        return static_cast<std::int64_t>(v.as_unsigned());
      return fail(invalid_value(v, type));
    case Value::Kind::Signed:
      if (v.as_signed() >= min && v.as_signed() <= max) return v.as_signed();
      return fail(invalid_value(v, type));
    case Value::Kind::Float:
      if (!v.big_integer_literal().empty()) return fail(invalid_value(v, type));
      return fail(invalid_type(v, type));
    default: return fail(invalid_type(v, type));
  }
}

Result<std::uint64_t, Error> read_unsigned_key(const Member& m, std::uint64_t max, std::string_view type) {
  const std::string_view key = m.key;
  if (!is_integer_literal(key)) return fail(key_not_integer(m, type));
  // from_chars into an unsigned type takes no minus sign, so "-0", which is_integer_literal lets
  // through, is answered here.
  if (key == "-0") return std::uint64_t{0};
  std::uint64_t n = 0;
  const auto r = std::from_chars(key.data(), key.data() + key.size(), n);
  // A key past 64 bits makes from_chars report out of range, and a key past max fails the
  // comparison; both give the same invalid-integer error at the key.
  if (r.ec != std::errc() || n > max) return fail(invalid_integer(key, m.key_position, type));
  return n;
}

Result<std::int64_t, Error> read_signed_key(const Member& m, std::int64_t min, std::int64_t max,
                                            std::string_view type) {
  const std::string_view key = m.key;
  if (!is_integer_literal(key)) return fail(key_not_integer(m, type));
  std::int64_t n = 0;
  const auto r = std::from_chars(key.data(), key.data() + key.size(), n);
  if (r.ec != std::errc() || n < min || n > max) return fail(invalid_integer(key, m.key_position, type));
  return n;
}

std::optional<std::size_t> field_index(const StructShape& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (shape.fields[i].name == key) return i;
  }
  return std::nullopt;
}

Status check_required(const StructShape& shape, std::uint64_t seen, Position end) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    // Bit i of seen stands for field i; the header's limit of 64 fields keeps the shift defined.
    if (shape.fields[i].required && (seen & (std::uint64_t{1} << i)) == 0) {
      return fail(missing_field(shape.fields[i].name, end));
    }
  }
  return {};
}

Status check_array_length(const StructShape& shape, const Value& array) {
  const std::size_t length = array.items().size();
  if (length > shape.fields.size()) {
    return fail(
        invalid_length(length, array.position(),
                       fmt::format("{} with at most {} elements", shape.expected, shape.fields.size())));
  }
  // needed ends as one past the last required field, since array elements bind to fields by
  // position; e.g. required, optional, required needs 3 elements, while required, optional needs
  // only 1.
  std::size_t needed = 0;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (shape.fields[i].required) needed = i + 1;
  }
  if (length < needed) {
    return fail(invalid_length(length, array.position(),
                               fmt::format("{} with at least {} elements", shape.expected, needed)));
  }
  return {};
}

}  // namespace detail

Result<bool, Error> read_bool(const Value& v) {
  if (v.kind() == Value::Kind::Bool) return v.as_bool();
  return fail(invalid_type(v, "a boolean"));
}

Result<std::string, Error> read_string(const Value& v) {
  if (v.kind() == Value::Kind::String) return v.as_string();
  return fail(invalid_type(v, "a string"));
}

Result<std::optional<std::string>, Error> read_optional_string(const Value& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (v.kind() == Value::Kind::String) return std::optional<std::string>(v.as_string());
  return fail(invalid_type(v, "a string"));
}

Result<std::optional<float>, Error> read_optional_f32(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return std::optional<float>();
    case Value::Kind::Signed:
    case Value::Kind::Unsigned:
    case Value::Kind::Float: {
      // Rounded to nearest as IEEE 754 does it; a double beyond float's range must not be cast
      // directly (undefined behaviour). From max + half an ulp upwards the result is infinite.
      constexpr double kMax = std::numeric_limits<float>::max();
      constexpr double kOverflow = 0x1.ffffffp127;
      const double d = v.as_double();
      const double magnitude = std::fabs(d);
      float f = std::numeric_limits<float>::infinity();
      // The sign is taken off first and put back at the end, so negative values round exactly as
      // positive ones do and -0.0 stays -0.0.
      if (magnitude <= kMax) {
        f = static_cast<float>(magnitude);
      } else if (magnitude < kOverflow) {
        f = std::numeric_limits<float>::max();
      }
      return std::optional<float>(std::signbit(d) ? -f : f);
    }
    default: return fail(invalid_type(v, "f32"));
  }
}

Status read_to(const Value& v, bool& out) {
  auto r = read_bool(v);
  if (!r) return fail(r.error());
  out = *r;
  return {};
}

Status read_to(const Value& v, std::string& out) {
  auto r = read_string(v);
  if (!r) return fail(r.error());
  out = std::move(*r);
  return {};
}

Status read_to(const Value& v, std::optional<std::string>& out) {
  auto r = read_optional_string(v);
  if (!r) return fail(r.error());
  out = std::move(*r);
  return {};
}

Status read_to(const Value& v, std::optional<float>& out) {
  auto r = read_optional_f32(v);
  if (!r) return fail(r.error());
  out = *r;
  return {};
}

}  // namespace vlz::json
