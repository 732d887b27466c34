// Coalesced gain and LED sends: the first value after a quiet 50 ms window goes out at once,
// later ones only replace one held value, and a single trailing send delivers the newest.
#include <fmt/format.h>

#include "log/detached.hpp"
#include "state/control_send.hpp"

namespace vlz::state {

// Decides under `mutex` what to do with `value` for `key`. Take a 50 ms window: a value at t=0
// gets SendNow. A value at t=20 is held and gets StartFlush, with flush_delay set to 30 ms. A
// value at t=35 replaces the held one and gets Coalesced. `flush_delay` is written only for
// StartFlush.
template <class Map, class Key, class V>
AppState::Decision AppState::coalesce(std::mutex& mutex, Map& table, const Key& key, V value,
                                      util::MonotonicClock::duration& flush_delay) {
  std::lock_guard lock(mutex);
  const auto now = services_.clock->now();
  auto it = table.find(key);
  if (it == table.end()) {
    // One window in the past, so the first value of every key goes out at once.
    const auto start = now.time_since_epoch() >= kCoalescingWindow ? now - kCoalescingWindow : now;
    // When the clock has run for less than one window, the start is `now`. The first value then
    // finds no time elapsed and is held for a trailing flush.
    it = table.emplace(key, Throttle<V>{start, std::nullopt, false}).first;
  }
  auto& entry = it->second;
  // A last_sent ahead of `now` counts as no time elapsed, so the subtraction never yields a
  // negative duration.
  const auto elapsed = entry.last_sent > now ? util::MonotonicClock::duration::zero() : now - entry.last_sent;
  if (elapsed >= kCoalescingWindow) {
    entry.last_sent = now;
    // A flush still sleeping then finds nothing held and sends nothing, so no older value follows
    // the one sent now.
    entry.pending.reset();
    entry.flush_scheduled = false;
    return Decision::SendNow;
  }
  // Only the newest value is kept; an earlier held value is overwritten.
  entry.pending = value;
  if (entry.flush_scheduled) return Decision::Coalesced;
  entry.flush_scheduled = true;
  flush_delay = kCoalescingWindow - elapsed;
  return Decision::StartFlush;
}

// Hands the held value to a trailing flush. The next held value must start a new flush, so
// flush_scheduled is cleared. The window restarts only when a value is actually taken, and a
// missing key gives nothing.
template <class Map, class Key, class V>
std::optional<V> AppState::take_pending(std::mutex& mutex, Map& table, const Key& key) {
  std::lock_guard lock(mutex);
  auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  it->second.flush_scheduled = false;
  auto value = std::exchange(it->second.pending, std::nullopt);
  if (value) it->second.last_sent = services_.clock->now();
  return value;
}

// The gain window is keyed by address and channel, so each channel of a device coalesces on its
// own.
asio::awaitable<void> AppState::schedule_pdb_send(std::string address, std::uint8_t channel, std::int16_t pdb) {
  util::MonotonicClock::duration delay{};
  const auto decision =
      coalesce(pdb_throttle_mutex_, pdb_throttle_, PdbKey{address, channel}, pdb, delay);
  switch (decision) {
    case Decision::SendNow:
      co_await send_pdb_control(std::move(address), channel, pdb);
      break;
    case Decision::Coalesced:
      VLZ_TRACE(kStateTarget, "TX: CONTROL pdb coalesced (trailing flush already pending)", {"address", address},
                {"channel", channel}, {"pdb", pdb});
      break;
    // The flush runs detached and holds shared_from_this(), so this object outlives its sleep.
    // This call returns without waiting for it.
    case Decision::StartFlush: {
      // Executor and task are named first: g++ 12 mishandles temporaries with captures in an
      // expression that also awaits.
      auto executor = co_await asio::this_coro::executor;
      auto flush = [self = shared_from_this(), address = std::move(address), channel, delay]() mutable {
        return self->flush_pdb_after_window(std::move(address), channel, delay);
      };
      asio::co_spawn(executor, std::move(flush), log::detached("flush_pdb_after_window"));
      break;
    }
  }
}

// The LED window is keyed by address alone: one held value per device.
asio::awaitable<void> AppState::schedule_led_send(std::string address, std::uint8_t led) {
  util::MonotonicClock::duration delay{};
  const auto decision = coalesce(led_throttle_mutex_, led_throttle_, address, led, delay);
  switch (decision) {
    case Decision::SendNow:
      co_await send_led_control(std::move(address), led);
      break;
    case Decision::Coalesced:
      VLZ_TRACE(kStateTarget, "TX: CONTROL led coalesced (trailing flush already pending)", {"address", address},
                {"led", led});
      break;
    case Decision::StartFlush: {
      auto executor = co_await asio::this_coro::executor;
      auto flush = [self = shared_from_this(), address = std::move(address), delay]() mutable {
        return self->flush_led_after_window(std::move(address), delay);
      };
      asio::co_spawn(executor, std::move(flush), log::detached("flush_led_after_window"));
      break;
    }
  }
}

// After the window it sends whatever value is held then, which is the newest. If a send in the
// meantime consumed it, nothing is sent.
asio::awaitable<void> AppState::flush_pdb_after_window(std::string address, std::uint8_t channel,
                                                       util::MonotonicClock::duration delay) {
  co_await services_.clock->sleep_for(delay);
  auto value = take_pending<decltype(pdb_throttle_), PdbKey, std::int16_t>(pdb_throttle_mutex_, pdb_throttle_,
                                                                          PdbKey{address, channel});
  if (value) co_await send_pdb_control(std::move(address), channel, *value);
}

asio::awaitable<void> AppState::flush_led_after_window(std::string address, util::MonotonicClock::duration delay) {
  co_await services_.clock->sleep_for(delay);
  auto value = take_pending<decltype(led_throttle_), std::string, std::uint8_t>(led_throttle_mutex_,
                                                                               led_throttle_, address);
  if (value) co_await send_led_control(std::move(address), *value);
}

asio::awaitable<void> AppState::send_pdb_control(std::string address, std::uint8_t channel, std::int16_t pdb) {
  const auto packet = protocol::encode_control_pdb(channel, pdb);
  // The logging lambda runs only after a successful send. It captures `packet` and `channel` by
  // reference, which stay valid because send_control is awaited here.
  co_await send_control(kPdbKind, address, packet, [&](const std::string& target) {
    // The gain as it goes on the wire (0 is sent as 1), high byte first.
    VLZ_DEBUG(kStateTarget, "TX: CONTROL pdb", {"target", target}, {"channel", channel},
              {"pdb", fmt::format("0x{:02x}{:02x}", packet[3], packet[4])});
  });
}

asio::awaitable<void> AppState::send_led_control(std::string address, std::uint8_t led) {
  co_await send_control(kLedKind, address, protocol::encode_control_led(led), [&](const std::string& target) {
    VLZ_DEBUG(kStateTarget, "TX: CONTROL led", {"target", target}, {"led", led});
  });
}

}  // namespace vlz::state
