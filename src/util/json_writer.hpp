#pragma once
// Compact JSON text, written straight into a growing byte string: members in the order the
// caller writes them, no white space, strings escaped the way every client expects.
// Not thread-safe; a writer belongs to whoever builds the text.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlz::json {

// UTC time with nanosecond resolution, as device records and log lines carry it.
using SysTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

enum class Fraction {
  Shortest,  // none, 3, 6 or 9 digits: the fewest that keep the nanoseconds exact
  Micros,    // always 6 digits
};

// Appends `s` as the inside of a JSON string (no quotes): `"` and `\` escaped, \b \t \n \f \r
// as two-character escapes, other controls below U+0020 as \u00xx, everything else verbatim.
// `s` must be valid UTF-8.
void append_escaped(std::string& out, std::string_view s);

// As append_escaped, but invalid UTF-8 sequences become U+FFFD, so the result is always valid.
void append_escaped_lossy(std::string& out, std::string_view s);

// Shortest text that reads back as the same float, always with a fraction (0.0, -18.5);
// plain notation from 1e-6 up to below 1e13, mantissa and exponent (1e-7, 1.5e13) outside.
// The caller handles infinities and NaN.
void append_f32(std::string& out, float v);

// RFC 3339 UTC date-time: 2025-03-01T10:15:30.250Z.
void append_rfc3339(std::string& out, SysTime t, Fraction fraction);

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);

  Writer& null();
  Writer& boolean(bool v);
  Writer& string(std::string_view s);
  Writer& string_lossy(std::string_view s);
  Writer& optional_string(const std::optional<std::string>& s);
  // A 32-bit float meter value; absent, infinite and NaN are written as null.
  Writer& f32(std::optional<float> v);
  Writer& time(SysTime t, Fraction fraction = Fraction::Shortest);
  // A value whose JSON text is already encoded.
  Writer& raw(std::string_view json);

  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Writer& number(I v) {
    separate();
    if constexpr (std::is_signed_v<I>) {
      append_int(static_cast<std::int64_t>(v));
    } else {
      append_uint(static_cast<std::uint64_t>(v));
    }
    need_comma_ = true;
    return *this;
  }

  // key(k) followed by the value.
  template <class V>
  Writer& member(std::string_view k, const V& v) {
    key(k);
    if constexpr (std::same_as<V, bool>) {
      return boolean(v);
    } else if constexpr (std::integral<V>) {
      return number(v);
    } else {
      return string(v);
    }
  }

  std::string& out() { return out_; }

 private:
  void separate() {
    if (need_comma_) out_.push_back(',');
  }
  void append_int(std::int64_t v);
  void append_uint(std::uint64_t v);

  std::string& out_;
  bool need_comma_ = false;
};

}  // namespace vlz::json
