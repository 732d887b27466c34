#pragma once
// The bounded queue of complete JSON lines between the emitting threads and the log writer thread.
// Thread-safe: many senders, one receiver.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "util/json_writer.hpp"

namespace vlz::log {

class LineChannel {
 public:
  static constexpr std::size_t kCapacity = 128'000;

  // A line with the time it carries, which decides the day's file it goes to; or the request to
  // stop once everything before it is written.
  struct Item {
    std::string line;
    json::SysTime time;
    bool shutdown = false;
  };

  explicit LineChannel(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  // Appends the line when there is room; otherwise drops it and counts it. Never waits for the
  // receiver. False when the line was dropped.
  bool try_send(std::string line, json::SysTime time);

  // Puts the shutdown request behind the queued lines, waiting at most `timeout` for room.
  bool send_shutdown(std::chrono::milliseconds timeout);

  // Receiver only: waits until something is queued and takes all of it, oldest first.
  std::deque<Item> receive_all();

  std::uint64_t dropped() const;
  std::size_t size() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<Item> items_;
  std::uint64_t dropped_ = 0;
};

}  // namespace vlz::log
