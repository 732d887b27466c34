/*
 * Runs client and window requests for interface switches one at a time on the runtime. request()
 * refuses a name the host lacks to its own asker. Otherwise it queues the request and spawns run()
 * when add() returns true. run() starts switches at least kSwitchSpacing apart, takes the merged
 * batch, and performs it. It then answers every request in that batch, and waits up to
 * kRestartLimit for the restarted tasks before it takes the next batch.
 */
#include "state/interface_switcher.hpp"

#include <utility>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "state/log_target.hpp"

namespace vlz::state {

void InterfaceSwitcher::request(std::string name, std::string sender, SwitchAnswer answer) {
  if (auto listed = parts_.check(name, sender); !listed) {
    answer(listed);
    return;
  }
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    start = requests_.add(std::move(name), std::move(sender), std::move(answer));
  }
  if (start) asio::co_spawn(parts_.runtime, run(), log::detached("interface switch"));
}

asio::awaitable<void> InterfaceSwitcher::run() {
  const auto self = shared_from_this();
  for (;;) {
    std::optional<util::MonotonicClock::time_point> not_before;
    {
      std::lock_guard lock(mutex_);
      if (!requests_.waiting()) {
        (void)requests_.next();  // nothing waits: no switch is under way any more
        co_return;
      }
      if (last_began_) not_before = *last_began_ + kSwitchSpacing;
    }
    // Requests that come while this waits are merged into the batch taken after it.
    if (const auto now = parts_.clock->now(); not_before && now < *not_before) {
      co_await parts_.clock->sleep_for(*not_before - now);
    }
    std::optional<SwitchBatch> batch;
    {
      std::lock_guard lock(mutex_);
      batch = requests_.next();
      // The spacing is measured from when this batch is taken.
      last_began_ = parts_.clock->now();
    }
    // All askers in the batch get the same outcome.
    const auto generation = parts_.perform(batch->name, batch->sender);
    Result<void> outcome;
    if (!generation) outcome = fail(generation.error());
    for (const auto& answer : batch->answers) answer(outcome);
    // A failed switch restarted nothing, so the loop skips the wait for followers.
    if (!generation) continue;
    if (!co_await parts_.followers->all_started(*generation, parts_.clock, kRestartLimit)) {
      VLZ_WARN_PER_SOURCE("", kStateTarget, "Restarted tasks not at work again in time; the next switch goes ahead",
                          {"interface", batch->name},
                          {"waited_ms", static_cast<std::uint64_t>(std::chrono::milliseconds(kRestartLimit).count())});
    }
  }
}

}  // namespace vlz::state
