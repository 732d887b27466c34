#pragma once
// The 50 ms windows that coalesce one kind of CONTROL value, one window per key: the first value
// after a quiet window goes out at once, later ones only replace one held value, and a single
// trailing flush delivers the newest when the window has run out.
//
// Pure: the clock's reading goes in and the decision comes out; the owner sends, sleeps and
// flushes. Not thread-safe: its owner serialises every call.
#include <chrono>
#include <functional>
#include <optional>
#include <unordered_map>

#include "util/clock.hpp"

namespace vlz::state {

inline constexpr std::chrono::milliseconds kCoalescingWindow{50};

template <class Key, class Value, class Hash = std::hash<Key>>
class Coalescer {
 public:
  using time_point = util::MonotonicClock::time_point;
  using duration = util::MonotonicClock::duration;

  struct Decision {
    enum class Kind {
      SendNow,     // send the value now; its window opens now
      Coalesced,   // held for the flush that is already pending
      StartFlush,  // held; start the flush, due after `flush_delay`
    };
    Kind kind;
    duration flush_delay{};
  };

  Decision offer(const Key& key, Value value, time_point now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      // One window in the past, so the first value of every key goes out at once.
      const auto start = now.time_since_epoch() >= kCoalescingWindow ? now - kCoalescingWindow : now;
      it = entries_.emplace(key, Entry{start, std::nullopt, false}).first;
    }
    Entry& entry = it->second;
    const auto elapsed = entry.last_sent > now ? duration::zero() : now - entry.last_sent;
    if (elapsed >= kCoalescingWindow) {
      entry.last_sent = now;
      entry.held.reset();
      entry.flush_scheduled = false;
      return {Decision::Kind::SendNow};
    }
    entry.held = std::move(value);
    if (entry.flush_scheduled) return {Decision::Kind::Coalesced};
    entry.flush_scheduled = true;
    return {Decision::Kind::StartFlush, kCoalescingWindow - elapsed};
  }

  // The flush: takes the held value, whichever flush it was held for; a value taken opens a new
  // window at `now`. A flush that wakes late, after a value sent at once has opened a new window,
  // takes nothing while that window runs: the value held in it is left to the window's own flush,
  // so no two sends of a key ever come closer than one window.
  std::optional<Value> take_held(const Key& key, time_point now) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    Entry& entry = it->second;
    if (now - entry.last_sent < kCoalescingWindow) return std::nullopt;
    entry.flush_scheduled = false;
    auto value = std::exchange(entry.held, std::nullopt);
    if (value) entry.last_sent = now;
    return value;
  }

 private:
  // Entries are never removed: one per key ever offered.
  struct Entry {
    time_point last_sent;
    std::optional<Value> held;
    bool flush_scheduled = false;
  };
  std::unordered_map<Key, Entry, Hash> entries_;
};

}  // namespace vlz::state
