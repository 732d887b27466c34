#include "state/control_out.hpp"

#include <boost/functional/hash.hpp>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "net/control_target.hpp"
#include "state/log_target.hpp"
#include "util/endpoint_text.hpp"

namespace vlz::state {

ControlOut::ControlOut(std::shared_ptr<ControlSender> sender, std::shared_ptr<util::MonotonicClock> clock,
                       std::shared_ptr<const ActiveInterface> active)
    : sender_(std::move(sender)), clock_(std::move(clock)), active_(std::move(active)) {}

std::size_t ControlOut::WindowKeyHash::operator()(const WindowKey& key) const {
  std::size_t seed = std::hash<std::string>{}(key.address);
  boost::hash_combine(seed, key.channel);
  return seed;
}

template <class Command>
asio::awaitable<void> ControlOut::schedule(Lane<Command>& lane, std::string address, std::uint8_t channel,
                                           Command command) {
  using Kind = typename Coalescer<WindowKey, Command, WindowKeyHash>::Decision::Kind;
  const auto decision = [&] {
    std::lock_guard lock(lane.mutex);
    return lane.windows.offer(WindowKey{address, channel}, command, clock_->now());
  }();
  switch (decision.kind) {
    case Kind::SendNow:
      co_await send(address, command);
      break;
    case Kind::Coalesced:
      command.trace_coalesced(address);
      break;
    case Kind::StartFlush: {
      // Executor and task are named first: g++ 12 mishandles temporaries with captures in an
      // expression that also awaits.
      auto executor = co_await asio::this_coro::executor;
      auto flush = [self = shared_from_this(), &lane, address = std::move(address), channel,
                    delay = decision.flush_delay]() mutable {
        return self->flush_after(lane, std::move(address), channel, delay);
      };
      asio::co_spawn(executor, std::move(flush), log::detached("coalesced CONTROL flush"));
      break;
    }
  }
}

template <class Command>
asio::awaitable<void> ControlOut::flush_after(Lane<Command>& lane, std::string address, std::uint8_t channel,
                                              util::MonotonicClock::duration delay) {
  co_await clock_->sleep_for(delay);
  const auto held = [&] {
    std::lock_guard lock(lane.mutex);
    return lane.windows.take_held(WindowKey{address, channel}, clock_->now());
  }();
  if (held) co_await send(address, *held);
}

asio::awaitable<void> ControlOut::schedule_pdb(std::string address, std::uint8_t channel, std::int16_t pdb) {
  co_await schedule(pdb_, std::move(address), channel, PdbCommand{channel, pdb});
}

asio::awaitable<void> ControlOut::schedule_led(std::string address, std::uint8_t led) {
  co_await schedule(led_, std::move(address), 0, LedCommand{led});
}

asio::awaitable<std::optional<std::string>> ControlOut::transmit(const ControlKind& kind, const std::string& address,
                                                                 protocol::ControlPacket packet) {
  const auto local_ip = active_->ip();
  if (!local_ip) {
    VLZ_WARN(kStateTarget, kind.dropped, {"address", address});
    co_return std::nullopt;
  }
  auto target = net::parse_control_target(address);
  if (!target) {
    VLZ_WARN(kStateTarget, "TX: CONTROL invalid address", {"address", address}, {"error", target.error()});
    co_return std::nullopt;
  }
  const std::error_code error = co_await sender_->send(*target, packet, *local_ip);
  std::string target_text = util::endpoint_text(*target);
  if (error) {
    VLZ_WARN(kStateTarget, kind.failed, {"target", target_text}, {"error", error.message()});
    co_return std::nullopt;
  }
  co_return target_text;
}

}  // namespace vlz::state
