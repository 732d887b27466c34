/*
 * Coalesces saves under one mutex: changed() marks the settings unsaved and, unless a task is
 * already scheduled, spawns write_after with whatever is left of kSaveSpacing since the last write
 * ended. The task clears unsaved_ just before each write, so a change made during a write sends
 * its loop round again. finish() and close() set closed_, which ends the task at its next check,
 * and wait on write_ended_ until no write is under way.
 */
#include "state/coalesced_saves.hpp"

#include <exception>
#include <utility>

#include "log/detached.hpp"
#include "log/log.hpp"

namespace vlz::state {

std::shared_ptr<CoalescedSaves> CoalescedSaves::create(asio::any_io_executor writer,
                                                       std::shared_ptr<util::MonotonicClock> clock, Text text,
                                                       Write write) {
  // The constructor is private, so make_shared cannot reach it; shared ownership is still needed
  // because write_after calls shared_from_this.
  return std::shared_ptr<CoalescedSaves>(
      new CoalescedSaves(std::move(writer), std::move(clock), std::move(text), std::move(write)));
}

CoalescedSaves::CoalescedSaves(asio::any_io_executor writer, std::shared_ptr<util::MonotonicClock> clock, Text text,
                               Write write)
    : writer_(std::move(writer)), clock_(std::move(clock)), text_(std::move(text)), write_(std::move(write)) {}

void CoalescedSaves::changed() {
  util::MonotonicClock::duration delay{};
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    unsaved_ = true;
    if (scheduled_) return;
    scheduled_ = true;
    // Example: a write ended at 1000 ms and a change comes at 1100 ms, so the write waits 150 ms;
    // a change at 1400 ms is written at once.
    const auto due = last_write_ended_ + kSaveSpacing;
    const auto now = clock_->now();
    if (due > now) delay = due - now;
  }
  asio::co_spawn(writer_, write_after(delay), log::detached("config saves"));
}

asio::awaitable<void> CoalescedSaves::write_after(util::MonotonicClock::duration delay) {
  // Keeps the object alive while the task sleeps, even after every other owner has let go.
  const auto self = shared_from_this();
  while (true) {
    if (delay > util::MonotonicClock::duration::zero()) co_await clock_->sleep_for(delay);
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        scheduled_ = false;
        co_return;
      }
      unsaved_ = false;
      writing_ = true;
    }
    const bool written = write_now();
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
      failed_ = !written;
      last_write_ended_ = clock_->now();
      write_ended_.notify_all();
      if (closed_ || !unsaved_) {
        scheduled_ = false;
        co_return;
      }
    }
    delay = kSaveSpacing;
  }
}

bool CoalescedSaves::write_now() {
  try {
    return write_(text_());
  } catch (const std::exception& e) {
    // Only an allocation can fail here: the writer reports every failure of the file itself.
    VLZ_WARN("vl_zaderivezu::config", "Config write failed", {"error", std::string_view(e.what())});
    return false;
  }
}

void CoalescedSaves::close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  // A task that is only sleeping is not waited for; it sees closed_ when it wakes and returns
  // without writing.
  write_ended_.wait(lock, [this] { return !writing_; });
}

CoalescedSaves::Final CoalescedSaves::finish() {
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    write_ended_.wait(lock, [this] { return !writing_; });
    if (!unsaved_ && !failed_) return Final::NothingUnsaved;
    unsaved_ = false;
  }
  const bool written = write_now();
  std::lock_guard lock(mutex_);
  failed_ = !written;
  return written ? Final::Written : Final::Failed;
}

}  // namespace vlz::state
