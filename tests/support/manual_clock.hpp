#pragma once
// A clock that only moves when the test says so. Sleepers wake, in deadline order, when
// advance() passes their deadline; their coroutines resume on their own executors, so the test
// runs the io_context (poll) after advancing. Thread-safe.
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "util/clock.hpp"

namespace vlz::test {

class ManualClock final : public util::MonotonicClock {
 public:
  explicit ManualClock(time_point start = time_point(std::chrono::hours(1))) : now_(start) {}

  time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  asio::awaitable<void> sleep_for(duration d) override {
    const auto deadline = now() + d;
    auto executor = co_await asio::this_coro::executor;
    // Named, not a temporary inside the co_await: g++ 12 destroys the captures of a temporary
    // lambda there twice.
    auto initiate = [this, deadline, executor](auto handler) {
      auto work = asio::make_work_guard(executor);
      auto wake = [h = std::move(handler), w = std::move(work)]() mutable {
        auto ex = w.get_executor();
        asio::post(ex, std::move(h));
      };
      std::lock_guard lock(mutex_);
      if (deadline <= now_) {
        wake();
        return;
      }
      auto shared = std::make_shared<decltype(wake)>(std::move(wake));
      sleepers_.push_back({deadline, seq_++, [shared] { (*shared)(); }});
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiate), asio::use_awaitable);
  }

  void advance(duration d) {
    std::vector<Sleeper> due;
    {
      std::lock_guard lock(mutex_);
      now_ += d;
      auto split = std::stable_partition(sleepers_.begin(), sleepers_.end(),
                                         [this](const Sleeper& s) { return s.deadline > now_; });
      due.assign(std::make_move_iterator(split), std::make_move_iterator(sleepers_.end()));
      sleepers_.erase(split, sleepers_.end());
    }
    std::sort(due.begin(), due.end(), [](const Sleeper& a, const Sleeper& b) {
      return a.deadline != b.deadline ? a.deadline < b.deadline : a.seq < b.seq;
    });
    for (auto& s : due) s.wake();
  }

  // Moves time without waking anyone, as when a timer has fired but its task has not run yet;
  // the next advance() wakes whoever is due.
  void advance_without_waking(duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }

  // Forgets every sleeper without waking it (their tasks are destroyed with their executor).
  // Tests call it before tearing down, since a sleeper may keep alive what owns this clock.
  void drop_sleepers() {
    std::vector<Sleeper> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(sleepers_);
  }

  std::size_t sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
  }

 private:
  struct Sleeper {
    time_point deadline;
    std::uint64_t seq;
    std::function<void()> wake;
  };

  mutable std::mutex mutex_;
  time_point now_;
  std::uint64_t seq_ = 0;
  std::vector<Sleeper> sleepers_;
};

}  // namespace vlz::test
