/*
 * Serialises one event into a single compact JSON object through json::Writer, appends it to the
 * caller's string and ends it with a line feed.
 */
#include "log/json_line.hpp"

#include <charconv>

#include "log/field_text.hpp"

namespace vlz::log {

void append_json_line(std::string& out, const Event& event, json::SysTime time, std::uint64_t thread_number) {
  json::Writer w(out);
  w.begin_object();
  w.key("timestamp").time(time, json::Fraction::Micros);
  w.key("level").string(level_name(event.level));
  w.key("fields").begin_object();
  // The message is written before the loop so that it is always the first key inside "fields".
  w.key("message").string_lossy(event.message);
  for (const auto& field : event.fields) {
    w.key(field.name);
    write_json_value(w, field.value);
  }
  w.end_object();
  w.key("target").string_lossy(event.target);
  if (!event.file.empty()) w.key("filename").string_lossy(event.file);
  if (event.line != 0) w.key("line_number").number(event.line);
  // A 64-bit number has at most 20 decimal digits, so to_chars always has room; thread 7 gives
  // "ThreadId(7)".
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, thread_number);
  std::string thread_id = "ThreadId(";
  thread_id.append(digits, r.ptr);
  thread_id.push_back(')');
  w.key("threadId").string(thread_id);
  w.end_object();
  out.push_back('\n');
}

}  // namespace vlz::log
