/*
 * Formats one event as a console line by appending to out: time, right-aligned level, target,
 * optional source location, message and fields, each part wrapped by styled in an ANSI style when
 * colours are on, with event-supplied text passed through append_safe.
 */
#include "log/console_line.hpp"

#include "log/field_text.hpp"
#include "log/text_escape.hpp"

namespace vlz::log {
namespace {

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kItalic = "\x1b[3m";
constexpr std::string_view kReset = "\x1b[0m";

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  // Reached only for a value outside the enumerators; no colour is then added.
  return "";
}

// Wraps what the body appends in `style` and a reset when colours are on.
template <class Body>
void styled(std::string& out, Colours colours, std::string_view style, Body&& body) {
  if (colours == Colours::On) out.append(style);
  body();
  if (colours == Colours::On) out.append(kReset);
}

void append_safe(std::string& out, std::string_view text) { append_escaped_controls(out, text, Quoting::None); }

}  // namespace

void append_console_line(std::string& out, const Event& event, json::SysTime time, Colours colours) {
  styled(out, colours, kDim, [&] { json::append_rfc3339(out, time, json::Fraction::Micros); });
  out.push_back(' ');
  styled(out, colours, level_colour(event.level), [&] {
    const auto name = level_name(event.level);
    // Right-aligns the level name in five columns: a four-letter name gets one leading space.
    out.append(5 - name.size(), ' ');
    out.append(name);
  });
  out.push_back(' ');
  styled(out, colours, kDim, [&] {
    append_safe(out, event.target);
    out.push_back(':');
  });
  out.push_back(' ');
  if (!event.file.empty() || event.line != 0) {
    styled(out, colours, kDim, [&] {
      append_safe(out, event.file);
      if (event.line != 0) {
        out.push_back(':');
        out.append(std::to_string(event.line));
      }
      out.push_back(':');
    });
    out.push_back(' ');
  }
  append_safe(out, event.message);
  std::string value;
  for (const auto& field : event.fields) {
    out.push_back(' ');
    styled(out, colours, kItalic, [&] { append_safe(out, field.name); });
    out.push_back('=');
    // One buffer is reused across fields; each value is formatted first and then escaped as a
    // whole.
    value.clear();
    append_display(value, field.value);
    append_safe(out, value);
  }
  out.push_back('\n');
}

}  // namespace vlz::log
