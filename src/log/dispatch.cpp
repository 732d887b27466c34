#include "log/dispatch.hpp"

#include <atomic>
#include <mutex>
#include <utility>

namespace vlz::log {

std::atomic<std::uint8_t> detail::most_verbose{0};

namespace {

// The destination that emitters read, and what installation and capture know about it.
// Thread-safe. Never destroyed, so that threads still emitting during process exit find it intact.
class DispatchSlot {
 public:
  std::shared_ptr<const Dispatcher> current() const { return current_.load(std::memory_order_acquire); }

  Result<void> install(std::shared_ptr<const Dispatcher> dispatcher) {
    const std::lock_guard lock(mutex_);
    if (installed_) return fail("a process-wide log destination is already installed");
    installed_ = std::move(dispatcher);
    if (!capturing_) publish(installed_);
    return {};
  }

  Result<void> begin_capture(std::shared_ptr<const Dispatcher> dispatcher) {
    const std::lock_guard lock(mutex_);
    if (capturing_) return fail("a log capture is already active");
    capturing_ = true;
    publish(std::move(dispatcher));
    return {};
  }

  void end_capture() {
    const std::lock_guard lock(mutex_);
    capturing_ = false;
    publish(installed_);
  }

 private:
  void publish(std::shared_ptr<const Dispatcher> dispatcher) {
    const auto verbosity = dispatcher ? static_cast<std::uint8_t>(dispatcher->filter.most_verbose()) : std::uint8_t{0};
    current_.store(std::move(dispatcher), std::memory_order_release);
    detail::most_verbose.store(verbosity, std::memory_order_relaxed);
  }

  std::atomic<std::shared_ptr<const Dispatcher>> current_;
  std::mutex mutex_;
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

bool detail::enabled_by_filter(Level level, std::string_view target) {
  const auto dispatcher = slot().current();
  return dispatcher && dispatcher->filter.enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message, std::string_view file,
          std::uint32_t line, std::initializer_list<Field> fields) {
  const auto dispatcher = slot().current();
  if (!dispatcher || !dispatcher->filter.enabled(level, target)) return;
  dispatcher->sink->record(Event{.level = level,
                                 .target = target,
                                 .message = message,
                                 .file = file,
                                 .line = line,
                                 .fields = std::span<const Field>(fields.begin(), fields.size())});
}

}  // namespace vlz::log
