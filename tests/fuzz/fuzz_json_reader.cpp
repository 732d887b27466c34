// Arbitrary bytes through the strict JSON reader, then every value through every typed read.
// Checks: whatever is accepted is well-formed UTF-8 that nlohmann accepts too, and anything
// nlohmann accepts that we refuse is refused for a reason of ours (depth, byte order mark, NUL);
// every string in the tree is valid UTF-8; typed reads agree with the value's kind; error
// positions lie inside the text; the tree written back as JSON reads back as the same tree.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/json_reader.hpp"
#include "util/json_writer.hpp"
#include "util/unicode.hpp"

namespace {

using vlz::json::Error;
using vlz::json::Member;
using vlz::json::Status;
using vlz::json::Value;
using Kind = Value::Kind;

// Traps rather than returning, so the fuzzer reports the failed rule as a crash.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// For a text with two newlines the line must lie between 1 and 3; the column may not exceed the
// text's length.
void check_error(const Error& e, std::string_view text) {
  check(!e.message().empty());
  check(e.position().line >= 1);
  check(e.position().line <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  check(e.position().column <= text.size());
}

// Each typed read must succeed exactly when the value's kind allows it; a failure must still carry
// a position inside the text.
template <class R>
void check_outcome(const R& r, bool expected_ok, std::string_view text) {
  check(r.ok() == expected_ok);
  if (!r.ok()) check_error(r.error(), text);
}

// Recurses through arrays and object members, so every value in the tree meets every typed read.
void read_everything(const Value& v, std::string_view text) {
  const Kind kind = v.kind();
  const bool integer = kind == Kind::Signed || kind == Kind::Unsigned;
  const bool number = integer || kind == Kind::Float;
  check_outcome(vlz::json::read_bool(v), kind == Kind::Bool, text);
  check_outcome(vlz::json::read_string(v), kind == Kind::String, text);
  check_outcome(vlz::json::read_optional_string(v), kind == Kind::String || kind == Kind::Null, text);
  // Any number kind, integer or float, is accepted as an optional f32, and so is null.
  check_outcome(vlz::json::read_optional_f32(v), number || kind == Kind::Null, text);
  const auto u8 = vlz::json::read_integer<std::uint8_t>(v);
  // A uint8 read may succeed only for an integer from 0 to 255; failures are not checked here.
  if (u8) check(integer && v.as_double() >= 0 && v.as_double() <= 255);
  const auto i16 = vlz::json::read_integer<std::int16_t>(v);
  // A successful int16 read must give the same number as the value's double, truncated; for
  // example, 300 gives 300.
  if (i16) check(integer && *i16 == static_cast<std::int64_t>(v.as_double()));
  if (!i16) check_error(i16.error(), text);
  (void)vlz::json::read_integer<std::int8_t>(v);
  (void)vlz::json::read_integer<std::uint16_t>(v);
  (void)vlz::json::read_integer<std::uint32_t>(v);
  (void)vlz::json::read_integer<std::uint64_t>(v);
  (void)vlz::json::read_integer<std::int64_t>(v);
  check(!vlz::json::describe(v).empty());

  static constexpr vlz::json::Field kFields[] = {{"a"}, {"b", false}, {"c", false}};
  static constexpr vlz::json::StructShape kShape{"struct Fuzz", kFields, true};
  std::uint8_t a = 0;
  // The callback gets only the indexes of the three fields; only field 0 is read, into a uint8,
  // and the others are accepted unread.
  const Status s = vlz::json::read_struct(v, kShape, [&a](std::size_t field, const Value& m) -> Status {
    check(field < 3);
    return field == 0 ? vlz::json::read_to(m, a) : Status();
  });
  if (!s) check_error(s.error(), text);

  if (kind == Kind::String) check(vlz::unicode::is_valid_utf8(v.as_string()));
  if (kind == Kind::Array) {
    for (const Value& item : v.items()) read_everything(item, text);
  }
  if (kind == Kind::Object) {
    for (const Member& m : v.members()) {
      check(vlz::unicode::is_valid_utf8(m.key));
      // Every key is tried as a uint64 integer key; when that fails, its error must still lie
      // inside the text.
      const auto key = vlz::json::read_integer_key<std::uint64_t>(m);
      if (!key) check_error(key.error(), text);
      read_everything(m.value, text);
    }
  }
}

// Writes the tree so that each value reads back with the same kind, which same() then compares.
void write_back(vlz::json::Writer& w, const Value& v) {
  switch (v.kind()) {
    case Kind::Null: w.null(); break;
    case Kind::Bool: w.boolean(v.as_bool()); break;
    case Kind::Signed:
      if (v.as_signed() == 0) {
        w.raw("-0");  // keeps its kind: a minus sign makes a literal signed
      } else {
        w.number(v.as_signed());
      }
      break;
    case Kind::Unsigned: w.number(v.as_unsigned()); break;
    case Kind::Float: {
      // A Float carrying a big integer literal is written as that literal, so the value read back
      // has the same literal, which same() compares.
      if (!v.big_integer_literal().empty()) {
        w.raw(v.big_integer_literal());
        break;
      }
      char buf[32];
      // Without a precision, to_chars gives the shortest text that reads back as the same double;
      // scientific form adds an exponent, so 1.5 becomes "1.5e+00" and still reads as a Float, not
      // an integer.
      const auto r = std::to_chars(buf, buf + sizeof buf, v.as_double(), std::chars_format::scientific);
      w.raw(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
      break;
    }
    case Kind::String: w.string(v.as_string()); break;
    case Kind::Array:
      w.begin_array();
      for (const Value& item : v.items()) write_back(w, item);
      w.end_array();
      break;
    case Kind::Object:
      w.begin_object();
      for (const Member& m : v.members()) {
        w.key(m.key);
        write_back(w, m.value);
      }
      w.end_object();
      break;
  }
}

// Structural equality: arrays item by item and objects member by member, in order, with keys
// compared as well.
bool same(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    case Kind::Signed: return a.as_signed() == b.as_signed();
    case Kind::Unsigned: return a.as_unsigned() == b.as_unsigned();
    case Kind::Float:
      return a.as_double() == b.as_double() && a.big_integer_literal() == b.big_integer_literal();
    case Kind::String: return a.as_string() == b.as_string();
    case Kind::Array:
      return std::equal(a.items().begin(), a.items().end(), b.items().begin(), b.items().end(), same);
    case Kind::Object:
      return std::equal(
          a.members().begin(), a.members().end(), b.members().begin(), b.members().end(),
          [](const Member& x, const Member& y) { return x.key == y.key && same(x.value, y.value); });
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = vlz::json::parse(text);
  // Computed before the outcome is known, because a refusal is checked against it too.
  const bool nlohmann_accepts = nlohmann::json::accept(text);
  if (!doc) {
    check_error(doc.error(), text);
    if (nlohmann_accepts) {
      // The only refusals allowed for text nlohmann accepts: nesting past the recursion limit, a
      // leading UTF-8 byte order mark, or a NUL byte.
      check(doc.error().message() == "recursion limit exceeded" || text.starts_with("\xEF\xBB\xBF") ||
            text.find('\0') != std::string_view::npos);
    }
    return 0;
  }
  // Acceptance by this reader implies acceptance by nlohmann and well-formed UTF-8.
  check(nlohmann_accepts);
  check(vlz::unicode::is_valid_utf8(text));
  read_everything(*doc, text);

  std::string written;
  vlz::json::Writer writer(written);
  write_back(writer, *doc);
  auto again = vlz::json::parse(written);
  // The written-back text must parse and give a tree equal to the first one.
  check(again.ok() && same(*doc, *again));
  return 0;
}
