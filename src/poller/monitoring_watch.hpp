#pragma once
// The MONITORING watch: every 500 ms it flags devices whose last datagram is more than 1 s old as
// not broadcasting, asks the poller to rebuild its RX socket while any device is not
// broadcasting, and every second look reports the sequence statistics of the past second. Ages
// are read on the steady clock, so a step of the wall clock changes none, and silence is judged
// up to where reception has looked, so a hot thread held up makes no device look silent.
#include <chrono>
#include <memory>
#include <optional>

#include "poller/poller_services.hpp"
#include "poller/reception_horizon.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/cancellation.hpp"
#include "util/clock.hpp"
#include "util/notify.hpp"

namespace vlz::poller {

inline constexpr std::chrono::milliseconds kWatchPeriod{500};
inline constexpr std::chrono::seconds kSilenceThreshold{1};
// Reception whose horizon lags the watch's clock by more than this is late: the watch then asks
// for no rebuild, since a socket that holds datagrams reception has not taken yet is not wedged,
// and a rebuild would throw them away.
inline constexpr std::chrono::milliseconds kLateReception{100};

// One look at the registry at `now` on the steady clock that stamped the datagrams: flags every
// broadcasting device last heard more than the threshold before reception's `horizon` (exactly
// 1 s is not yet silent; with no horizon, none). The age it logs is the one at `now`. True when
// any device is not broadcasting afterwards, one never heard included.
bool flag_silent_devices(state::AppState& state, util::MonotonicClock::time_point now,
                         std::optional<util::MonotonicClock::time_point> horizon);

// The first look comes at once; looks missed while the task was held up follow one another
// without delay. Asks for a rebuild after a look that left a device not broadcasting, unless
// `reception` was late. Ends, with no log line and no further look, once `cancel` is cancelled.
asio::awaitable<void> run_monitoring_watch(std::shared_ptr<state::AppState> state, util::CancellationToken cancel,
                                           std::shared_ptr<util::Notify> rebuild, PollerServices services,
                                           std::shared_ptr<const ReceptionHorizon> reception);

}  // namespace vlz::poller
