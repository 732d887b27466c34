#include "log/dispatch.hpp"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "log/bounded_event.hpp"

namespace vlz::log {

std::atomic<std::uint8_t> detail::most_verbose{0};

namespace {

// The destination that emitters read, and what installation and capture know about it.
// Thread-safe: emitters hold the lock shared for the whole record call, so a capture that ends
// waits for the events still inside it. Never destroyed, so that threads still emitting during
// process exit find it intact.
class DispatchSlot {
 public:
  bool enabled(Level level, std::string_view target) const {
    const std::shared_lock lock(mutex_);
    return current_ && current_->filter.enabled(level, target);
  }

  void emit(const Event& event) const {
    const std::shared_lock lock(mutex_);
    if (current_ && current_->filter.enabled(event.level, event.target)) current_->sink->record(event);
  }

  Result<void> install(std::shared_ptr<const Dispatcher> dispatcher) {
    const std::unique_lock lock(mutex_);
    if (installed_) return fail("a process-wide log destination is already installed");
    installed_ = std::move(dispatcher);
    if (!capturing_) publish(installed_);
    return {};
  }

  Result<void> begin_capture(std::shared_ptr<const Dispatcher> dispatcher) {
    const std::unique_lock lock(mutex_);
    if (capturing_) return fail("a log capture is already active");
    capturing_ = true;
    publish(std::move(dispatcher));
    return {};
  }

  void end_capture() {
    const std::unique_lock lock(mutex_);
    capturing_ = false;
    publish(installed_);
  }

 private:
  // Caller holds the lock exclusively.
  void publish(std::shared_ptr<const Dispatcher> dispatcher) {
    const auto verbosity = dispatcher ? static_cast<std::uint8_t>(dispatcher->filter.most_verbose()) : std::uint8_t{0};
    current_ = std::move(dispatcher);
    detail::most_verbose.store(verbosity, std::memory_order_relaxed);
  }

  mutable std::shared_mutex mutex_;
  std::shared_ptr<const Dispatcher> current_;
  std::shared_ptr<const Dispatcher> installed_;
  bool capturing_ = false;
};

DispatchSlot& slot() {
  static auto* const instance = new DispatchSlot;
  return *instance;
}

}  // namespace

Result<void> install_dispatcher(std::shared_ptr<const Dispatcher> dispatcher) {
  return slot().install(std::move(dispatcher));
}

Result<void> begin_capture(std::shared_ptr<const Dispatcher> dispatcher) {
  return slot().begin_capture(std::move(dispatcher));
}

void end_capture() { slot().end_capture(); }

bool detail::enabled_by_filter(Level level, std::string_view target) { return slot().enabled(level, target); }

void emit(Level level, std::string_view target, std::string_view message, std::string_view file, std::uint32_t line,
          std::initializer_list<Field> fields, std::uint64_t suppressed) {
  const Event event{.level = level,
                    .target = target,
                    .message = message,
                    .file = file,
                    .line = line,
                    .fields = std::span<const Field>(fields.begin(), fields.size())};
  const BoundedEvent bounded(event, suppressed);
  slot().emit(bounded.event());
}

}  // namespace vlz::log
