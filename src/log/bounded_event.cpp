/*
 * Builds the bounded copy of an event: event_ stays a plain copy unless a text is too long or
 * lines were suppressed, and otherwise the field list is rebuilt in fields_ and event_.fields is
 * pointed at it.
 */
#include "log/bounded_event.hpp"

#include <algorithm>
#include <string_view>

#include "util/unicode.hpp"

namespace vlz::log {
namespace {

bool too_long(const Value& value) { return value.kind() == Value::Kind::Text && value.text().size() > kMaxTextBytes; }

std::string_view cut(std::string_view text) { return unicode::utf8_prefix(text, kMaxTextBytes); }

}  // namespace

BoundedEvent::BoundedEvent(const Event& event, std::uint64_t suppressed) : event_(event) {
  const bool long_message = event.message.size() > kMaxTextBytes;
  const bool long_field =
      std::any_of(event.fields.begin(), event.fields.end(), [](const Field& f) { return too_long(f.value); });
  // Common case: nothing is cut or added, so event_ keeps viewing the caller's fields and both
  // vectors stay empty.
  if (!long_message && !long_field && suppressed == 0) return;

  // Reserving room for every field plus the message matters: a reallocation would move the strings
  // that earlier field names view.
  length_names_.reserve(event.fields.size() + 1);
  fields_.reserve(2 * event.fields.size() + 2);
  auto add_length = [&](std::string_view name, std::size_t length) {
    length_names_.emplace_back(name).append("_len");
    fields_.push_back({length_names_.back(), length});
  };
  if (long_message) {
    event_.message = cut(event.message);
    add_length("message", event.message.size());
  }
  for (const auto& field : event.fields) {
    if (!too_long(field.value)) {
      fields_.push_back(field);
      continue;
    }
    fields_.push_back({field.name, cut(field.value.text())});
    add_length(field.name, field.value.text().size());
  }
  if (suppressed != 0) fields_.push_back({"suppressed", suppressed});
  event_.fields = fields_;
}

}  // namespace vlz::log
