/*
 * Tracks each joined follower's highest started generation and lets callers wait until all
 * followers reach a given one. Followers and waiters share one Shared block through a shared
 * pointer, so a Follower can outlive the RestartFollowers that made it. Follower progress and
 * departure both go through update(). It collects the waiters that became satisfied while holding
 * the mutex, then cancels their tokens after releasing it, and that cancellation is what ends a
 * waiter's sleep early.
 */
#include "state/restart_followers.hpp"

#include <algorithm>

#include "util/cancellable_sleep.hpp"

namespace vlz::state {

struct RestartFollowers::Shared {
  struct Waiter {
    std::uint64_t id;
    std::uint64_t generation;
    util::CancellationToken done;
  };

  // Under the lock.
  bool all_at(std::uint64_t generation) const {
    // With no followers left, all_of is true for any generation.
    return std::all_of(started.begin(), started.end(), [&](const auto& entry) { return entry.second >= generation; });
  }

  // Under the lock: takes out the waiters whose generation every follower has reached.
  std::vector<util::CancellationToken> take_satisfied() {
    std::vector<util::CancellationToken> done;
    std::erase_if(waiters, [&](const Waiter& waiter) {
      if (!all_at(waiter.generation)) return false;
      done.push_back(waiter.done);
      return true;
    });
    return done;
  }

  // Records a follower's change and wakes the waits it completes, after the lock is released.
  template <class Change>
  void update(Change change) {
    std::vector<util::CancellationToken> done;
    {
      std::lock_guard lock(mutex);
      change();
      done = take_satisfied();
    }
    for (const auto& token : done) token.cancel();
  }

  std::mutex mutex;
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, std::uint64_t> started;  // follower id -> the generation it last started on
  std::vector<Waiter> waiters;
};

RestartFollowers::RestartFollowers() : shared_(std::make_shared<Shared>()) {}

RestartFollowers::Follower::~Follower() {
  // A moved-from Follower has a null shared_ and must not touch the shared state.
  if (!shared_) return;
  // Leaving can complete waits, because a departed follower no longer holds any generation back.
  shared_->update([&] { shared_->started.erase(id_); });
}

void RestartFollowers::Follower::started(std::uint64_t generation) {
  shared_->update([&] {
    auto& last = shared_->started[id_];
    // max stops the generation going backwards: started(3) followed by started(2) leaves 3.
    last = std::max(last, generation);
  });
}

RestartFollowers::Follower RestartFollowers::join() {
  std::lock_guard lock(shared_->mutex);
  const auto id = shared_->next_id++;
  // A new follower starts at 0, so it holds back every pending wait for generation 1 or later
  // until it reports.
  shared_->started.emplace(id, 0);
  return Follower(shared_, id);
}

asio::awaitable<bool> RestartFollowers::all_started(std::uint64_t generation,
                                                    std::shared_ptr<util::MonotonicClock> clock,
                                                    util::MonotonicClock::duration limit) {
  util::CancellationToken done;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->all_at(generation)) co_return true;
    // Waiters draw ids from the same counter as followers; a waiter's id serves only to find it
    // for removal after a timeout.
    id = shared_->next_id++;
    shared_->waiters.push_back({id, generation, done});
  }
  const bool timed_out = co_await util::sleep_unless_cancelled(std::move(clock), limit, done);
  // On timeout the waiter removes itself; when woken instead, take_satisfied() has already removed
  // it.
  if (timed_out) {
    std::lock_guard lock(shared_->mutex);
    std::erase_if(shared_->waiters, [&](const Shared::Waiter& waiter) { return waiter.id == id; });
  }
  co_return !timed_out;
}

}  // namespace vlz::state
