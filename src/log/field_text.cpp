/*
 * Turns field values into text: append_float and append_display give the display text, and
 * write_json_value maps each value kind onto the JSON writer, reusing append_float for doubles.
 */
#include "log/field_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vlz::log {

void append_float(std::string& out, double v) {
  if (std::isnan(v)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(v)) {
    out.append(v < 0 ? "-inf" : "inf");
    return;
  }
  char buf[32];
  // 32 bytes fit the shortest form of any double (at most 24 characters), so to_chars does not run
  // out of room here.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  out.append(text);
  // Marks an integral result as a float: 3 becomes 3.0, while 1e+16 and 0.5 are left as they are.
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

void append_display(std::string& out, const Value& value) {
  char buf[24];
  switch (value.kind()) {
    case Value::Kind::Text: out.append(value.text()); return;
    case Value::Kind::Signed: {
      const auto r = std::to_chars(buf, buf + sizeof buf, value.as_signed());
      out.append(buf, r.ptr);
      return;
    }
    case Value::Kind::Unsigned: {
      const auto r = std::to_chars(buf, buf + sizeof buf, value.as_unsigned());
      out.append(buf, r.ptr);
      return;
    }
    case Value::Kind::Float: append_float(out, value.as_float()); return;
    case Value::Kind::Bool: out.append(value.as_bool() ? "true" : "false"); return;
  }
}

void write_json_value(json::Writer& writer, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Text: writer.string_lossy(value.text()); return;
    case Value::Kind::Signed: writer.number(value.as_signed()); return;
    case Value::Kind::Unsigned: writer.number(value.as_unsigned()); return;
    case Value::Kind::Float: {
      std::string text;
      append_float(text, value.as_float());
      // A finite float is written raw because its text is already a valid JSON number; NaN and the
      // infinities become strings instead.
      if (std::isfinite(value.as_float())) {
        writer.raw(text);
      } else {
        writer.string(text);
      }
      return;
    }
    case Value::Kind::Bool: writer.boolean(value.as_bool()); return;
  }
}

}  // namespace vlz::log
