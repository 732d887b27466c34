#pragma once
// A published state change, shared by every client, with its text. Thread-safe.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "state/state_change.hpp"
#include "wire/server_message.hpp"

namespace vlz::wire {

// The text is made once, by the first reader that asks for it, so an event that no client
// receives costs no encoding.
class StateEvent {
 public:
  explicit StateEvent(state::StateChange message) : message_(std::move(message)) {}

  const state::StateChange& message() const { return message_; }
  const std::string& json() const {
    if (!encoded_.load(std::memory_order_acquire)) encode();
    return json_;
  }

 private:
  // Not std::call_once: glibc's wakes waiters with a system call on every first call, which costs
  // as much as a quarter of the encoding on the MONITORING path; an uncontended mutex makes none.
  void encode() const {
    std::lock_guard lock(encoding_);
    if (encoded_.load(std::memory_order_relaxed)) return;
    json_ = serialize_server_message(message_);
    encoded_.store(true, std::memory_order_release);
  }

  state::StateChange message_;
  mutable std::mutex encoding_;
  mutable std::atomic<bool> encoded_{false};
  mutable std::string json_;  // written once, under encoding_, before encoded_ is set
};
using SharedEvent = std::shared_ptr<const StateEvent>;

}  // namespace vlz::wire
