/*
 * Test capture of log events: ScopedCapture parses a filter and routes events through
 * begin_capture to its shared State, whose record turns each passing event into an owned
 * CapturedEvent with display-text values, appended under the mutex. events, with_message and clear
 * read or empty that list under the same mutex, and the destructor restores the installed
 * destination.
 */
#include <mutex>
#include <stdexcept>

#include "log/dispatch.hpp"
#include "log/field_text.hpp"
#include "log/log.hpp"

namespace vlz::log {

// A linear scan that returns the first field of that name; later fields with the same name are
// never seen.
std::optional<std::string> CapturedEvent::field(std::string_view name) const {
  for (const auto& [n, value] : fields) {
    if (n == name) return value;
  }
  return std::nullopt;
}

// Thread-safe: events arrive from every emitting thread.
struct ScopedCapture::State final : Sink {
  void record(const Event& event) override {
    // Copies every view, since an Event's views are valid only during the emit call.
    CapturedEvent captured{
        .level = event.level, .target = std::string(event.target), .message = std::string(event.message), .fields = {}};
    captured.fields.reserve(event.fields.size());
    for (const auto& f : event.fields) {
      std::string text;
      append_display(text, f.value);
      captured.fields.emplace_back(std::string(f.name), std::move(text));
    }
    const std::lock_guard lock(mutex);
    events.push_back(std::move(captured));
  }

  mutable std::mutex mutex;
  std::vector<CapturedEvent> events;
};

// Throws on an invalid filter or when another capture is already active; capturing begins only
// once both checks pass.
ScopedCapture::ScopedCapture(std::string_view filter) : state_(std::make_shared<State>()) {
  auto parsed = Filter::parse(filter);
  if (!parsed) throw std::invalid_argument(parsed.error());
  auto dispatcher = std::make_shared<const Dispatcher>(Dispatcher{.filter = std::move(parsed).value(), .sink = state_});
  if (auto begun = begin_capture(std::move(dispatcher)); !begun) throw std::logic_error(begun.error());
  detail::rate_limit_generation.fetch_add(1, std::memory_order_relaxed);
}

ScopedCapture::~ScopedCapture() { end_capture(); }

std::vector<CapturedEvent> ScopedCapture::events() const {
  const std::lock_guard lock(state_->mutex);
  return state_->events;
}

std::vector<CapturedEvent> ScopedCapture::with_message(std::string_view message) const {
  std::vector<CapturedEvent> matching;
  const std::lock_guard lock(state_->mutex);
  for (const auto& e : state_->events) {
    if (e.message == message) matching.push_back(e);
  }
  return matching;
}

void ScopedCapture::clear() {
  const std::lock_guard lock(state_->mutex);
  state_->events.clear();
}

}  // namespace vlz::log
