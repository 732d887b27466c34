/*
 * Sends CONTROL packets through per-window coalescing. hand_over posts a command onto a strand,
 * and schedule offers it to windows_ under mutex_. The decision either sends it at once, leaves it
 * held, or spawns flush_after to send the held value once the window has run out. Every send goes
 * through transmit, which needs the active interface's address and a valid endpoint before the
 * sender is called; the sent line is logged only on success.
 */
#include "state/control_out.hpp"

#include <boost/functional/hash.hpp>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "state/log_target.hpp"

namespace vlz::state {

// An empty runtime executor leaves the strand empty too, instead of making a strand from nothing.
ControlOut::ControlOut(const asio::any_io_executor& runtime, std::shared_ptr<ControlSender> sender,
                       std::shared_ptr<util::MonotonicClock> clock, std::shared_ptr<const ActiveInterface> active)
    : runtime_(runtime),
      strand_(runtime ? asio::any_io_executor(asio::make_strand(runtime)) : runtime),
      sender_(std::move(sender)),
      clock_(std::move(clock)),
      active_(std::move(active)) {}

// The kind is the variant's index, so an incfg and a pdb command for channel 3 of one address fall
// in separate windows, while two incfg commands for that channel share one.
std::size_t ControlOut::WindowKeyHash::operator()(const WindowKey& key) const {
  std::size_t seed = std::hash<std::string>{}(key.target.address());
  boost::hash_combine(seed, key.kind);
  boost::hash_combine(seed, key.slot);
  return seed;
}

asio::awaitable<void> ControlOut::schedule(net::ControlTarget target, ControlCommand command) {
  using Kind = decltype(windows_)::Decision::Kind;
  const std::uint8_t slot = std::visit([](const auto& c) { return c.slot(); }, command);
  WindowKey key{std::move(target), command.index(), slot};
  // mutex_ guards windows_ because flush_after runs on runtime_, outside the strand.
  const auto decision = [&] {
    std::lock_guard lock(mutex_);
    return windows_.offer(key, command, clock_->now());
  }();
  switch (decision.kind) {
    case Kind::SendNow:
      co_await send(std::move(key.target), command);
      break;
    case Kind::Coalesced:
      trace_coalesced(command, key.target.address());
      break;
    case Kind::StartFlush: {
      // The flush keeps its own reference and key and is not awaited, so schedule finishes at
      // once.
      auto flush = [self = shared_from_this(), key = std::move(key), delay = decision.flush_delay]() mutable {
        return self->flush_after(std::move(key), delay);
      };
      asio::co_spawn(runtime_, std::move(flush), log::detached("coalesced CONTROL flush"));
      break;
    }
  }
}

void ControlOut::hand_over(net::ControlTarget target, ControlCommand command) {
  // The command is copied into the task; the strand never runs two schedule steps at the same
  // time.
  auto scheduled = [self = shared_from_this(), target = std::move(target), command]() mutable {
    return self->schedule(std::move(target), command);
  };
  asio::co_spawn(strand_, std::move(scheduled), log::detached("CONTROL send"));
}

asio::awaitable<void> ControlOut::flush_after(WindowKey key, util::MonotonicClock::duration delay) {
  co_await clock_->sleep_for(delay);
  // This may take nothing: a value sent at once after this flush started opens a new window, and
  // that window's own flush sends what is held in it.
  auto held = [&] {
    std::lock_guard lock(mutex_);
    return windows_.take_held(key, clock_->now());
  }();
  if (held) co_await send(std::move(key.target), std::move(*held));
}

asio::awaitable<void> ControlOut::send(net::ControlTarget target, ControlCommand command) {
  const ControlKind& kind =
      std::visit([](const auto& c) -> const ControlKind& { return std::decay_t<decltype(c)>::kKind; }, command);
  const auto packet = std::visit([](const auto& c) { return c.packet(); }, command);
  // kKind is static, so the reference stays valid across the awaits.
  if (co_await transmit(kind, target, packet)) log_sent(command, target.text());
}

asio::awaitable<bool> ControlOut::transmit(const ControlKind& kind, const net::ControlTarget& target,
                                           protocol::ControlPacket packet) {
  const std::string& address = target.address();
  // Without a local address no packet can go out; this warning, like the two below, is keyed by
  // the device's address.
  const auto local_ip = active_->ip();
  if (!local_ip) {
    VLZ_WARN_PER_SOURCE(address, kStateTarget, kind.dropped, {"address", address});
    co_return false;
  }
  const auto& endpoint = target.endpoint();
  if (!endpoint) {
    VLZ_WARN_PER_SOURCE(address, kStateTarget, "TX: CONTROL invalid address", {"address", address},
                        {"error", endpoint.error()});
    co_return false;
  }
  const std::error_code error = co_await sender_->send(*endpoint, packet, *local_ip);
  if (error) {
    VLZ_WARN_PER_SOURCE(address, kStateTarget, kind.failed, {"target", target.text()}, {"error", error.message()});
    co_return false;
  }
  co_return true;
}

}  // namespace vlz::state
