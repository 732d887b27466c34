/*
 * Runs the periodic silence check. The loop keeps an absolute schedule, next_tick, and moves it on
 * by kWatchPeriod on each look, so a late wake-up is followed by catch-up looks with no sleep.
 * Each look reads the reception horizon at a fresh clock reading and passes both to
 * flag_silent_devices. That function clears the broadcasting flag through AppState and reports
 * whether any device is left not broadcasting. The rebuild notification goes out only when that
 * report is true and reception is not late.
 */
#include "poller/monitoring_watch.hpp"

#include <cstdint>

#include "log/log.hpp"
#include "protocol/sequence.hpp"
#include "util/cancellable_sleep.hpp"

namespace vlz::poller {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network::device_poller";

}  // namespace

bool flag_silent_devices(state::AppState& state, util::MonotonicClock::time_point now,
                         std::optional<util::MonotonicClock::time_point> horizon) {
  bool any_not_broadcasting = false;
  for (const auto& device : state.list_hearing()) {
    if (!device.online) {
      any_not_broadcasting = true;
      continue;
    }
    // The gap is measured to the horizon, not to now. With last_heard at 10.0 s and horizon at
    // 11.2 s, the 1.2 s gap is over the threshold. With no horizon, no online device is flagged,
    // though offline ones still make the result true.
    if (!horizon || *horizon - device.last_heard <= kSilenceThreshold) continue;
    const std::int64_t age_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - device.last_heard).count();
    VLZ_DEBUG(kTarget, "MONITORING silent — flagging device as not broadcasting", {"address", device.address},
              {"device_name", log::debug(device.device_name)}, {"age_ms", age_ms});
    state.set_broadcasting(device.address, false);
    any_not_broadcasting = true;
  }
  return any_not_broadcasting;
}

asio::awaitable<void> run_monitoring_watch(std::shared_ptr<state::AppState> state, util::CancellationToken cancel,
                                           std::shared_ptr<util::Notify> rebuild, PollerServices services,
                                           std::shared_ptr<const ReceptionHorizon> reception) {
  std::uint32_t ticks = 0;
  auto next_tick = services.clock->now();
  while (!cancel.is_cancelled()) {
    const auto now = services.clock->now();
    // The sleep yields false on cancellation. The next check catches a cancel that lands after a
    // wake-up, or after a skipped sleep.
    if (next_tick > now && !co_await util::sleep_unless_cancelled(services.clock, next_tick - now, cancel)) break;
    if (cancel.is_cancelled()) break;
    next_tick += kWatchPeriod;

    const std::uint32_t tick = ticks++;
    // At 500 ms per look, odd looks fall once a second, starting with the second look.
    if (tick % 2 == 1) protocol::report_sequence_window();
    const auto looked_at = services.clock->now();
    const auto horizon = reception->at(looked_at);
    // No horizon at all counts as late.
    const bool reception_late = !horizon || looked_at - *horizon > kLateReception;
    if (flag_silent_devices(*state, looked_at, horizon) && !reception_late) rebuild->notify();
  }
}

}  // namespace vlz::poller
