/*
 * Builds compact JSON text in a caller-owned string. Writer keeps one flag, need_comma_: each
 * value or closing bracket sets it so the next sibling gets a comma first, while opening a
 * container or writing a key clears it. The free helpers do the byte-level work of table-driven
 * escaping, shortest float text and RFC 3339 timestamps, and the Writer methods add quotes and
 * separators around them. Nesting is not checked, so callers must balance begin and end calls and
 * put a key before each object member.
 */
#include "util/json_writer.hpp"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vlz::json {
namespace {

constexpr std::string_view kHex = "0123456789abcdef";

// Escape needed for this byte, or 0 when it is written as it is.
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}
constexpr auto kEscape = make_escape_table();

void append_escape(std::string& out, unsigned char c) {
  const char e = kEscape[c];
  if (e == 'u') {
    const char seq[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
    out.append(seq, 6);
  } else {
    const char seq[2] = {'\\', e};
    out.append(seq, 2);
  }
}

void append_digits(std::string& out, auto v) {
  // 24 bytes hold any 64-bit integer together with its sign.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// v must be below 100; it gives exactly two digits, with a leading zero when needed.
void append_two(std::string& out, unsigned v) {
  const char d[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  out.append(d, 2);
}

}  // namespace

void append_escaped(std::string& out, std::string_view s) {
  const char* run = s.data();
  const char* const end = s.data() + s.size();
  for (const char* p = run; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Bytes that need no escape stay in the pending run and are copied with one append when an
    // escape or the end is reached.
    if (kEscape[c] == 0) continue;
    out.append(run, p);
    append_escape(out, c);
    run = p + 1;
  }
  out.append(run, end);
}

void append_escaped_lossy(std::string& out, std::string_view s) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  std::int32_t run = 0;
  while (i < length) {
    const auto c = bytes[i];
    if (c < 0x80) {
      if (kEscape[c] != 0) {
        out.append(s.data() + run, s.data() + i);
        append_escape(out, c);
        run = i + 1;
      }
      ++i;
      continue;
    }
    const std::int32_t start = i;
    UChar32 cp = 0;
    // U8_NEXT advances i past one sequence and sets cp negative when it is ill-formed; valid
    // multi-byte sequences stay in the run and are copied unchanged.
    U8_NEXT(bytes, i, length, cp);
    if (cp < 0) {
      out.append(s.data() + run, s.data() + start);
      out.append("\xEF\xBF\xBD");
      run = i;
    }
  }
  out.append(s.data() + run, s.data() + length);
}

void append_f32(std::string& out, float v) {
  // Shortest round-trip digits and decimal exponent, then laid out as plain or exponent text.
  char sci[32];
  // Scientific format without a precision gives the shortest digits that read back as the same
  // float, e.g. -18.5f as -1.85e+01.
  const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));
  if (!text.empty() && text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const auto e_pos = text.find('e');
  const std::string_view mantissa = text.substr(0, e_pos);
  int exponent = 0;
  // Skips the exponent's '+' sign, which from_chars does not accept; a '-' is parsed as part of
  // the number.
  std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  char digits[16];
  int n = 0;
  for (char c : mantissa) {
    if (c != '.') digits[n++] = c;
  }
  // Example: 1.85e+01 gives digits 185, n 3, kk 2, written as 18.5 by the second branch; 1e+02
  // gives kk 3 and becomes 100.0 in the first; 1e-06 gives kk -5 and becomes 0.000001; 1e-07 gives
  // kk -6 and falls through to 1e-7.
  const int kk = exponent + 1;  // position of the decimal point relative to the first digit
  if (kk - n >= 0 && kk <= 13) {
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(kk - n), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 13) {
    out.append(digits, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits + kk, static_cast<std::size_t>(n - kk));
  } else if (kk > -6 && kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    append_digits(out, kk - 1);
  }
}

void append_rfc3339(std::string& out, SysTime t, Fraction fraction) {
  using namespace std::chrono;
  // Rounding down to whole days, rather than toward zero, keeps the time of day non-negative for
  // times before 1970.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> hms{t - day};
  const int year = static_cast<int>(ymd.year());
  // Years 0 to 9999 are zero-padded to four digits; others are written by to_chars, sign and all.
  if (year >= 0 && year <= 9999) {
    const auto y = static_cast<unsigned>(year);
    append_two(out, y / 100);
    append_two(out, y % 100);
  } else {
    append_digits(out, year);
  }
  out.push_back('-');
  append_two(out, static_cast<unsigned>(ymd.month()));
  out.push_back('-');
  append_two(out, static_cast<unsigned>(ymd.day()));
  out.push_back('T');
  append_two(out, static_cast<unsigned>(hms.hours().count()));
  out.push_back(':');
  append_two(out, static_cast<unsigned>(hms.minutes().count()));
  out.push_back(':');
  append_two(out, static_cast<unsigned>(hms.seconds().count()));
  auto ns = static_cast<std::uint32_t>(hms.subseconds().count());
  int width = 9;
  // Micros truncates to whole microseconds; Shortest drops trailing zero groups, e.g. 250000000 ns
  // gives width 3 and ".250".
  if (fraction == Fraction::Micros) {
    ns /= 1000;
    width = 6;
  } else if (ns == 0) {
    width = 0;
  } else if (ns % 1'000'000 == 0) {
    ns /= 1'000'000;
    width = 3;
  } else if (ns % 1000 == 0) {
    ns /= 1000;
    width = 6;
  }
  if (width > 0) {
    char buf[10];
    buf[0] = '.';
    // Digits are filled from the right, behind the dot at index 0.
    for (int i = width; i >= 1; --i) {
      buf[i] = static_cast<char>('0' + ns % 10);
      ns /= 10;
    }
    out.append(buf, static_cast<std::size_t>(width + 1));
  }
  out.push_back('Z');
}

Writer& Writer::begin_object() {
  separate();
  out_.push_back('{');
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}

Writer& Writer::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

Writer& Writer::key(std::string_view k) {
  separate();
  out_.push_back('"');
  append_escaped(out_, k);
  out_.append("\":");
  need_comma_ = false;
  return *this;
}

Writer& Writer::null() { return raw("null"); }

Writer& Writer::boolean(bool v) { return raw(v ? std::string_view("true") : std::string_view("false")); }

Writer& Writer::string(std::string_view s) {
  separate();
  out_.push_back('"');
  append_escaped(out_, s);
  out_.push_back('"');
  need_comma_ = true;
  return *this;
}

Writer& Writer::string_lossy(std::string_view s) {
  separate();
  out_.push_back('"');
  append_escaped_lossy(out_, s);
  out_.push_back('"');
  need_comma_ = true;
  return *this;
}

Writer& Writer::optional_string(const std::optional<std::string>& s) { return s ? string(*s) : null(); }

Writer& Writer::f32(std::optional<float> v) {
  // append_f32 needs a finite value, so infinities and NaN are turned into null here.
  if (!v || !std::isfinite(*v)) return null();
  separate();
  append_f32(out_, *v);
  need_comma_ = true;
  return *this;
}

Writer& Writer::time(SysTime t, Fraction fraction) {
  separate();
  out_.push_back('"');
  append_rfc3339(out_, t, fraction);
  out_.push_back('"');
  need_comma_ = true;
  return *this;
}

// The text is appended unchecked, so it must already be valid JSON.
Writer& Writer::raw(std::string_view json) {
  separate();
  out_.append(json);
  need_comma_ = true;
  return *this;
}

void Writer::append_int(std::int64_t v) { append_digits(out_, v); }

void Writer::append_uint(std::uint64_t v) { append_digits(out_, v); }

}  // namespace vlz::json
