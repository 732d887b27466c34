#pragma once
// Typed reads over a parsed JSON value, with the checks that every consumer's fields need:
// bool only from true and false; integers only from integer literals inside the target type's
// range (never narrowed silently); strings; optional strings and optional 32-bit floats, where
// null means absent; integers written as member keys; and structs read by field name with
// duplicate and missing-field checks. Errors carry the position of the offending value.
// Pure functions; thread-safe.
#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/json_error.hpp"
#include "util/json_value.hpp"

namespace vlz::json {

template <class T>
concept ReadableInteger = std::same_as<T, std::uint8_t> || std::same_as<T, std::int8_t> ||
    std::same_as<T, std::uint16_t> || std::same_as<T, std::int16_t> || std::same_as<T, std::uint32_t> ||
    std::same_as<T, std::uint64_t> || std::same_as<T, std::int64_t>;

// The type's name in messages: "u8", "i16", ...
template <ReadableInteger I>
constexpr std::string_view integer_type_name() {
  if constexpr (std::same_as<I, std::uint8_t>) return "u8";
  if constexpr (std::same_as<I, std::int8_t>) return "i8";
  if constexpr (std::same_as<I, std::uint16_t>) return "u16";
  if constexpr (std::same_as<I, std::int16_t>) return "i16";
  if constexpr (std::same_as<I, std::uint32_t>) return "u32";
  if constexpr (std::same_as<I, std::uint64_t>) return "u64";
  if constexpr (std::same_as<I, std::int64_t>) return "i64";
}

namespace detail {
Result<std::uint64_t, Error> read_unsigned(const Value& v, std::uint64_t max, std::string_view type);
Result<std::int64_t, Error> read_signed(const Value& v, std::int64_t min, std::int64_t max,
                                        std::string_view type);
Result<std::uint64_t, Error> read_unsigned_key(const Member& m, std::uint64_t max, std::string_view type);
Result<std::int64_t, Error> read_signed_key(const Member& m, std::int64_t min, std::int64_t max,
                                            std::string_view type);
}  // namespace detail

Result<bool, Error> read_bool(const Value& v);
Result<std::string, Error> read_string(const Value& v);
Result<std::optional<std::string>, Error> read_optional_string(const Value& v);
// Any number, integer or not, as the nearest 32-bit float (beyond its range: an infinity).
Result<std::optional<float>, Error> read_optional_f32(const Value& v);

template <ReadableInteger I>
Result<I, Error> read_integer(const Value& v) {
  using Limits = std::numeric_limits<I>;
  if constexpr (std::is_signed_v<I>) {
    auto r = detail::read_signed(v, Limits::min(), Limits::max(), integer_type_name<I>());
    if (!r) return fail(r.error());
    return static_cast<I>(*r);
  } else {
    auto r = detail::read_unsigned(v, Limits::max(), integer_type_name<I>());
    if (!r) return fail(r.error());
    return static_cast<I>(*r);
  }
}

// A member key that holds an integer as JSON writes one ("0", "12", "-3"), as maps keyed by
// numbers have it. Errors point at the key.
template <ReadableInteger I>
Result<I, Error> read_integer_key(const Member& m) {
  using Limits = std::numeric_limits<I>;
  if constexpr (std::is_signed_v<I>) {
    auto r = detail::read_signed_key(m, Limits::min(), Limits::max(), integer_type_name<I>());
    if (!r) return fail(r.error());
    return static_cast<I>(*r);
  } else {
    auto r = detail::read_unsigned_key(m, Limits::max(), integer_type_name<I>());
    if (!r) return fail(r.error());
    return static_cast<I>(*r);
  }
}

// read_to(v, out): the read that matches out's type; out is assigned only on success.
Status read_to(const Value& v, bool& out);
Status read_to(const Value& v, std::string& out);
Status read_to(const Value& v, std::optional<std::string>& out);
Status read_to(const Value& v, std::optional<float>& out);
template <ReadableInteger I>
Status read_to(const Value& v, I& out) {
  auto r = read_integer<I>(v);
  if (!r) return fail(r.error());
  out = *r;
  return {};
}

struct Field {
  std::string_view name;
  bool required = true;  // false: a missing field keeps its default and is no error
};

struct StructShape {
  std::string_view expected;      // how errors name the type: "struct ChannelState"
  std::span<const Field> fields;  // in declaration order; at most 64
  bool array_form = false;        // also accept an array of the field values in that order
};

namespace detail {
// Index of the field named exactly `key`, or nullopt.
std::optional<std::size_t> field_index(const StructShape& shape, std::string_view key);
// The first required field (in declaration order) missing from `seen`, as an error at `end`.
Status check_required(const StructShape& shape, std::uint64_t seen, Position end);
// The error for an array form with more elements than fields, or without a required one.
Status check_array_length(const StructShape& shape, const Value& array);
}  // namespace detail

// Reads `v` as a struct of `shape`. An object: members are taken in document order; a known
// field calls read_field(index, value), an unknown one is skipped unread, a known field given a
// second time is "duplicate field", and after the object the first missing required field is
// "missing field". With array_form, an array calls read_field(i, element) for its elements in
// field order; missing trailing elements keep their defaults unless required, and more elements
// than fields is "invalid length". Any other value is "invalid type: ..., expected
// <shape.expected>". read_field returns a Status; its first error ends the read.
template <class ReadField>
Status read_struct(const Value& v, const StructShape& shape, ReadField&& read_field) {
  assert(shape.fields.size() <= 64);
  if (v.is_object()) {
    std::uint64_t seen = 0;
    for (const Member& m : v.members()) {
      const auto index = detail::field_index(shape, m.key);
      if (!index) continue;
      const std::uint64_t bit = std::uint64_t{1} << *index;
      if ((seen & bit) != 0) return fail(duplicate_field(m.key, m.key_position));
      seen |= bit;
      if (Status r = read_field(*index, m.value); !r) return r;
    }
    return detail::check_required(shape, seen, v.position());
  }
  if (shape.array_form && v.is_array()) {
    const auto& items = v.items();
    const std::size_t known = std::min(items.size(), shape.fields.size());
    for (std::size_t i = 0; i < known; ++i) {
      if (Status r = read_field(i, items[i]); !r) return r;
    }
    return detail::check_array_length(shape, v);
  }
  return fail(invalid_type(v, shape.expected));
}

}  // namespace vlz::json
