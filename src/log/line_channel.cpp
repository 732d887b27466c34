/*
 * One mutex guards the deque and the drop count. Senders append under the lock, and the receiver
 * swaps out the whole deque. not_empty_ wakes the receiver, and not_full_ wakes a shutdown request
 * waiting for room.
 */
#include "log/line_channel.hpp"

#include <limits>
#include <utility>

namespace vlz::log {

bool LineChannel::try_send(std::string line, json::SysTime time) {
  std::unique_lock lock(mutex_);
  if (items_.size() >= capacity_) {
    // The count stops at its maximum instead of wrapping back to 0.
    if (dropped_ != std::numeric_limits<std::uint64_t>::max()) ++dropped_;
    return false;
  }
  const bool was_empty = items_.empty();
  items_.push_back(Item{.line = std::move(line), .time = time, .shutdown = false});
  lock.unlock();
  // The receiver only waits on an empty queue, so only the first line after it needs waking.
  if (was_empty) not_empty_.notify_one();
  return true;
}

bool LineChannel::send_shutdown(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Unlike try_send, this waits for room. If the timeout passes while the queue is still full,
  // nothing is queued and the result is false.
  if (!not_full_.wait_for(lock, timeout, [&] { return items_.size() < capacity_; })) return false;
  items_.push_back(Item{.line = {}, .time = {}, .shutdown = true});
  lock.unlock();
  not_empty_.notify_one();
  return true;
}

std::deque<LineChannel::Item> LineChannel::receive_all() {
  std::deque<Item> taken;
  {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return !items_.empty(); });
    // The swap hands over every queued item at once and leaves items_ empty, so senders get the
    // full capacity back in one step.
    taken.swap(items_);
  }
  not_full_.notify_all();
  return taken;
}

std::uint64_t LineChannel::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

std::size_t LineChannel::size() const {
  const std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace vlz::log
