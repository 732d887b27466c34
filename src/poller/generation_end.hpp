#pragma once
// How one socket generation of a poller run ends: at a restart signal, or at a rebuild request
// that the 30 s cooldown lets through. Used by the run's coroutine only.
#include <chrono>
#include <optional>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/broadcast.hpp"
#include "util/clock.hpp"
#include "util/notify.hpp"

namespace vlz::poller {

inline constexpr std::chrono::seconds kRebuildCooldown{30};

enum class GenerationEnd { Restart, Rebuild };

// Waits for the first of a restart signal (any outcome of the receive counts, a lag or a closed
// channel included) and a rebuild request. A request less than 30 s after `last_rebuild` is
// dropped with a DEBUG event and the wait goes on. Each time it wakes it looks at the restart
// signal first, so a restart wins over a rebuild request pending with it.
asio::awaitable<GenerationEnd> wait_for_generation_end(util::Broadcast<state::RestartSignal>::Receiver& restarts,
                                                       util::Notify& rebuild, const util::MonotonicClock& clock,
                                                       std::optional<util::MonotonicClock::time_point> last_rebuild);

}  // namespace vlz::poller
