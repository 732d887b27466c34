#pragma once
// CONTROL output: the 50 ms coalescing of every kind of packet, one window per device, kind and
// slot (the channel, the meter reference, or the whole device), and the one send path behind it
// (the cached interface address as source, the device's target as the registry read it, the send,
// its log events from the packet's kind).
//
// Thread-safe. The windows sit behind one lock, held for a decision only; nothing waits under it.
// schedule() is for callers on the runtime and sends on their thread; hand_over() is for callers
// that must never send or wait (MONITORING reception): their values are decided and sent on one
// strand of the runtime, in the order they were handed over. Trailing flushes sleep and send on
// the runtime, and keep this object alive. Clients send edits as fast as the network carries them,
// so every log line of a packet is held to a rate per device, with a count of those held back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/control_target.hpp"
#include "state/active_interface.hpp"
#include "state/coalescer.hpp"
#include "state/control_commands.hpp"
#include "state/services.hpp"
#include "util/asio.hpp"
#include "util/clock.hpp"

namespace vlz::state {

class ControlOut : public std::enable_shared_from_this<ControlOut> {
 public:
  // Without a runtime (a state that never sends CONTROL, in tests) nothing may be scheduled.
  ControlOut(const asio::any_io_executor& runtime, std::shared_ptr<ControlSender> sender,
             std::shared_ptr<util::MonotonicClock> clock, std::shared_ptr<const ActiveInterface> active);

  // Sent now when its window has run out, and awaited until it has left; else held for the
  // window's trailing flush, which sends the newest value held. Every failure is logged, none
  // reported. For callers on the runtime.
  asio::awaitable<void> schedule(net::ControlTarget target, ControlCommand command);

  // As schedule(), for a caller on any thread that must not send or wait: decided and sent on the
  // strand, in the order of the hand-overs.
  void hand_over(net::ControlTarget target, ControlCommand command);

  // The packet of an edit: scheduled when the device has been heard, else skipped with the kind's
  // warning, since the device-owned bits it would carry are unknown.
  template <class Command>
  asio::awaitable<void> schedule_if_heard(bool heard, net::ControlTarget target, Command command) {
    static_assert(Command::kKind.skipped != nullptr, "a kind sent only for devices already heard");
    if (!heard) {
      warn_skipped(command, target.address());
      co_return;
    }
    co_await schedule(std::move(target), command);
  }

 private:
  struct WindowKey {
    net::ControlTarget target;  // compared by its address text
    std::size_t kind = 0;   // the command's alternative in ControlCommand
    std::uint8_t slot = 0;  // the command's slot()
    bool operator==(const WindowKey&) const = default;
  };
  struct WindowKeyHash {
    std::size_t operator()(const WindowKey& key) const;
  };

  asio::awaitable<void> flush_after(WindowKey key, util::MonotonicClock::duration delay);
  asio::awaitable<void> send(net::ControlTarget target, ControlCommand command);
  // Steps of every send: the cached interface address, the target, the send. Whether the packet
  // went out; otherwise the kind's warning has been logged.
  asio::awaitable<bool> transmit(const ControlKind& kind, const net::ControlTarget& target,
                                 protocol::ControlPacket packet);

  asio::any_io_executor runtime_;
  asio::any_io_executor strand_;  // of the runtime, for hand_over()
  std::shared_ptr<ControlSender> sender_;
  std::shared_ptr<util::MonotonicClock> clock_;
  std::shared_ptr<const ActiveInterface> active_;
  std::mutex mutex_;
  Coalescer<WindowKey, ControlCommand, WindowKeyHash> windows_;  // under mutex_
};

}  // namespace vlz::state
