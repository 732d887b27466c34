#pragma once
// The long-lived tasks that start their work again on every restart signal (the device poller, the
// device browser and the web service advertiser), and the interface generation each has last
// started on. An interface switch is over once each of them has started again on the generation
// the switch made; the next switch waits for that, so switches cannot come faster than the tasks
// follow them. Thread-safe.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "util/asio.hpp"
#include "util/cancellation.hpp"
#include "util/clock.hpp"

namespace vlz::state {

class RestartFollowers {
  struct Shared;

 public:
  // One task's place among the followers, for as long as it lives; it leaves when destroyed.
  // Owned by its task.
  class Follower {
   public:
    Follower(Follower&&) noexcept = default;
    Follower& operator=(Follower&&) noexcept = default;
    ~Follower();

    // The task has started again on the interface of `generation`: at work on it, or waiting for
    // the next restart signal because there is none or its start failed.
    void started(std::uint64_t generation);

   private:
    friend class RestartFollowers;
    Follower(std::shared_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}

    std::shared_ptr<Shared> shared_;
    std::uint64_t id_ = 0;
  };

  RestartFollowers();

  // A new follower that has not started on any generation yet.
  Follower join();

  // Waits until every follower has started on `generation` or a later one, or has left: true. False
  // when `limit` passed on `clock` first.
  asio::awaitable<bool> all_started(std::uint64_t generation, std::shared_ptr<util::MonotonicClock> clock,
                                    util::MonotonicClock::duration limit);

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace vlz::state
