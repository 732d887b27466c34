#pragma once
// The saves of config.json, coalesced: a change only marks the settings unsaved, and one write
// carries every change made before it starts. The first change after a quiet spell is written at
// once; while changes keep coming, the next write starts kSaveSpacing after the previous one
// ended, so the file is written at most four times a second however fast they come, and a
// change reaches the disk at most kSaveSpacing plus the time of two writes after it was made.
// A failed write is not retried by itself: the next change, or finish(), writes again.
//
// Thread-safe: changed() from any thread, never waits; the writes run one at a time on the
// executor given, which must be one for blocking work (never a runtime worker or the hot thread).
// finish() and close() block their caller until the write under way has ended.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "util/asio.hpp"
#include "util/clock.hpp"

namespace vlz::state {

inline constexpr std::chrono::milliseconds kSaveSpacing{250};

class CoalescedSaves : public std::enable_shared_from_this<CoalescedSaves> {
 public:
  // The file's text for the settings as they are when the write starts; called on the writer's thread.
  using Text = std::function<std::string()>;
  // Writes the text; true when the file holds it. Blocking.
  using Write = std::function<bool(std::string_view text)>;

  static std::shared_ptr<CoalescedSaves> create(asio::any_io_executor writer,
                                                std::shared_ptr<util::MonotonicClock> clock, Text text,
                                                Write write);

  // The settings changed: a write will carry them.
  void changed();

  enum class Final : std::uint8_t {
    NothingUnsaved,  // the file held the last state already
    Written,
    Failed,  // the file holds an older state: the changes since its last write are lost
  };
  // For the end of the process: no write starts after it; once the write under way has ended, the
  // settings are written on the calling thread if the file does not hold their last state (a
  // change since the last write began, or a last write that failed).
  Final finish();
  // No write starts after it; returns once the write under way has ended.
  void close();

 private:
  CoalescedSaves(asio::any_io_executor writer, std::shared_ptr<util::MonotonicClock> clock, Text text, Write write);
  // Waits `delay`, writes, and goes on writing while changes came during the write.
  asio::awaitable<void> write_after(util::MonotonicClock::duration delay);
  bool write_now();

  asio::any_io_executor writer_;
  std::shared_ptr<util::MonotonicClock> clock_;
  Text text_;
  Write write_;

  std::mutex mutex_;
  std::condition_variable write_ended_;
  bool unsaved_ = false;    // changed since the last write began
  bool failed_ = false;     // the last write failed
  bool scheduled_ = false;  // a write task waits or writes
  bool writing_ = false;
  bool closed_ = false;
  util::MonotonicClock::time_point last_write_ended_{};
};

}  // namespace vlz::state
