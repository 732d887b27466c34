#pragma once
// CONTROL output: the one send path of every packet (the cached interface address as source, the
// device's port 1312 as target, the send, its log events from the packet's kind) and the 50 ms
// coalescing of gain and LED values in front of it.
//
// Thread-safe. Each coalescing table has its own lock, held for one decision only; nothing waits
// under it. A trailing flush runs as a task of its own, which keeps this object alive.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "state/active_interface.hpp"
#include "state/coalescer.hpp"
#include "state/control_commands.hpp"
#include "state/services.hpp"
#include "util/asio.hpp"
#include "util/clock.hpp"

namespace vlz::state {

class ControlOut : public std::enable_shared_from_this<ControlOut> {
 public:
  ControlOut(std::shared_ptr<ControlSender> sender, std::shared_ptr<util::MonotonicClock> clock,
             std::shared_ptr<const ActiveInterface> active);

  // Sends one packet now to the device at `address`. Every failure is logged, none reported.
  template <class Command>
  asio::awaitable<void> send(const std::string& address, Command command) {
    const auto target = co_await transmit(Command::kKind, address, command.packet());
    if (target) command.log_sent(*target);
  }

  // The packet of an edit: sent when the device has been heard, else skipped with the kind's
  // warning, since the device-owned bits it would carry are unknown.
  template <class Command>
  asio::awaitable<void> send_if_heard(bool heard, const std::string& address, Command command) {
    if (!heard) {
      command.warn_skipped(address);
      co_return;
    }
    co_await send(address, command);
  }

  // Coalesced per (device, channel) and per device: sent now (and awaited) when the key's window
  // has run out, else held for the trailing flush. Both run on the runtime, which a flush needs.
  asio::awaitable<void> schedule_pdb(std::string address, std::uint8_t channel, std::int16_t pdb);
  asio::awaitable<void> schedule_led(std::string address, std::uint8_t led);

 private:
  struct WindowKey {
    std::string address;
    std::uint8_t channel = 0;  // the gain's channel; 0 for the LED
    bool operator==(const WindowKey&) const = default;
  };
  struct WindowKeyHash {
    std::size_t operator()(const WindowKey& key) const;
  };
  // The windows of one coalesced kind behind their lock.
  template <class Command>
  struct Lane {
    std::mutex mutex;
    Coalescer<WindowKey, Command, WindowKeyHash> windows;
  };

  // `channel` is 0 for the LED, which has one window per device.
  template <class Command>
  asio::awaitable<void> schedule(Lane<Command>& lane, std::string address, std::uint8_t channel, Command command);
  template <class Command>
  asio::awaitable<void> flush_after(Lane<Command>& lane, std::string address, std::uint8_t channel,
                                    util::MonotonicClock::duration delay);

  // Steps of every send: the cached interface address, the target, the send. The target's text
  // when the packet went out; otherwise the kind's warning has been logged.
  asio::awaitable<std::optional<std::string>> transmit(const ControlKind& kind, const std::string& address,
                                                       protocol::ControlPacket packet);

  std::shared_ptr<ControlSender> sender_;
  std::shared_ptr<util::MonotonicClock> clock_;
  std::shared_ptr<const ActiveInterface> active_;
  Lane<PdbCommand> pdb_;
  Lane<LedCommand> led_;
};

}  // namespace vlz::state
