/*
 * Each edit checks its argument, writes the new value into the device's MONITORING record through
 * edit_device, logs it, passes the heard flag and a command to the control scheduler, and then
 * publishes the matching update. update_monitoring holds the shared steps for the three plain
 * edits. set_mref calls edit_device itself because its held level depends on the references
 * already stored. When the lookup fails, the error is returned before anything is logged, sent or
 * published.
 */
#include "state/setting_edits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "log/log.hpp"
#include "protocol/control.hpp"
#include "state/log_target.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

// Writes `apply` into the device's MONITORING record when it has one: where the packet goes and
// whether the device had one (has been heard), or the error of a device that is not registered.
template <class Apply>
Result<PacketWay> update_monitoring(Registry& registry, const std::string& address, Apply apply) {
  // The record is looked up and written inside edit_device's callback, and the target that
  // edit_device supplies is returned whether or not a record exists.
  return edit_device(registry, address,
                     [&](DeviceRecord& device, const net::ControlTarget& target) -> Result<PacketWay> {
                       // A device with no MONITORING record has nothing to change, so this counts
                       // as a success with heard false, not as an error.
                       if (!device.monitoring) return PacketWay{target, false};
                       apply(*device.monitoring);
                       return PacketWay{target, true};
                     });
}

}  // namespace

asio::awaitable<Result<void>> set_fs(EditParts parts, std::string address, std::uint8_t fs) {
  // This is checked before the lookup, so an out-of-range code fails even for an unknown address.
  if (fs > 2) co_return fail(fmt::format("Invalid sample-rate code {} (expected 0=48 k, 1=96 k, 2=192 k)", fs));
  const auto heard = update_monitoring(parts.registry, address, [&](auto& m) { m.fs = fs; });
  if (!heard) co_return fail(heard.error());
  VLZ_DEBUG_PER_SOURCE(address, kStateTarget, "Sample rate updated (UI edit)", {"address", address}, {"fs", fs});
  // The scheduler is given the heard flag to decide whether a packet goes out; the event below is
  // published either way.
  co_await parts.control.schedule_if_heard(heard->heard, heard->target, FsCommand{fs});
  parts.events.publish(FsUpdate{std::move(address), fs});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> set_led(EditParts parts, std::string address, std::uint8_t led) {
  // The level is clamped, not refused: for example, 250 is stored, sent and published as
  // kMaxLedLevel.
  const auto capped = std::min(led, protocol::kMaxLedLevel);
  const auto heard = update_monitoring(parts.registry, address, [&](auto& m) { m.led = capped; });
  if (!heard) co_return fail(heard.error());
  VLZ_DEBUG_PER_SOURCE(address, kStateTarget, "LED intensity updated (UI edit)", {"address", address}, {"led", capped});
  co_await parts.control.schedule_if_heard(heard->heard, heard->target, LedCommand{capped});
  parts.events.publish(LedUpdate{std::move(address), capped});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> set_pot_lock(EditParts parts, std::string address, bool locked) {
  const auto heard = update_monitoring(parts.registry, address, [&](auto& m) { m.pot_lock = locked; });
  if (!heard) co_return fail(heard.error());
  VLZ_DEBUG_PER_SOURCE(address, kStateTarget, "Pot lock updated (UI edit)", {"address", address}, {"locked", locked});
  co_await parts.control.schedule_if_heard(heard->heard, heard->target, PotLockCommand{locked});
  parts.events.publish(PotLockUpdate{std::move(address), locked});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> set_mref(EditParts parts, std::string address, std::uint8_t index, std::int16_t value) {
  if (index > protocol::kMaxMrefIndex) {
    co_return fail(fmt::format("Invalid mref index {} (expected 0..{})", index, protocol::kMaxMrefIndex + 1));
  }
  // This is filled in inside the callback, so the value that is logged, sent and published is the
  // held level, not the raw `value`.
  std::int16_t level = 0;
  const auto heard = edit_device(
      parts.registry, address, [&](DeviceRecord& device, const net::ControlTarget& target) -> Result<PacketWay> {
        auto& monitoring = device.monitoring;
        // Without a record, the level is held against no stored references; it is still sent to
        // the scheduler and published.
        level = held_mref_level(index, value, monitoring ? std::optional(monitoring->mref) : std::nullopt);
        if (monitoring) monitoring->mref[index] = level;
        return PacketWay{target, monitoring.has_value()};
      });
  if (!heard) co_return fail(heard.error());
  VLZ_DEBUG_PER_SOURCE(address, kStateTarget, "mref updated (UI edit)", {"address", address}, {"index", index},
                       {"value", level});
  co_await parts.control.schedule_if_heard(heard->heard, heard->target, MrefCommand{index, level});
  parts.events.publish(MrefUpdate{std::move(address), index, level});
  co_return Result<void>{};
}

}  // namespace vlz::state
