/*
 * Loops between looking at what is pending and parking. A waiting restart signal ends with
 * Restart. A rebuild request that is taken ends with Rebuild unless kRebuildCooldown has not yet
 * passed since last_rebuild. Otherwise it waits on the restart channel with an interrupt token
 * armed in rebuild.
 */
#include "poller/generation_end.hpp"

#include <cstdint>
#include <variant>

#include "log/log.hpp"

namespace vlz::poller {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network::device_poller";

}  // namespace

asio::awaitable<GenerationEnd> wait_for_generation_end(util::Broadcast<state::RestartSignal>::Receiver& restarts,
                                                       util::Notify& rebuild, const util::MonotonicClock& clock,
                                                       std::optional<util::MonotonicClock::time_point> last_rebuild) {
  for (;;) {
    if (!std::holds_alternative<util::Empty>(restarts.try_recv())) co_return GenerationEnd::Restart;
    if (rebuild.take()) {
      if (!last_rebuild) co_return GenerationEnd::Rebuild;
      // Example: the last rebuild was at 0 s and a request comes at 12 s. since is 12 s, so 18000
      // ms remaining is logged and the request is dropped.
      const auto since = clock.now() - *last_rebuild;
      if (since >= kRebuildCooldown) co_return GenerationEnd::Rebuild;
      const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(kRebuildCooldown - since);
      VLZ_DEBUG(kTarget, "Rebuild requested but cooldown active — ignoring",
                {"cooldown_remaining_ms", static_cast<std::uint64_t>(remaining.count())});
      continue;
    }
    // Parked on the restart channel; a rebuild request cuts the wait short through `interrupt`.
    util::CancellationToken interrupt;
    rebuild.arm(interrupt);
    const auto received = co_await restarts.recv(interrupt);
    // Disarmed before the outcome is examined, so a later request only sets pending, and take
    // finds it on the next pass.
    rebuild.disarm();
    if (!std::holds_alternative<util::Cancelled>(received)) co_return GenerationEnd::Restart;
  }
}

}  // namespace vlz::poller
