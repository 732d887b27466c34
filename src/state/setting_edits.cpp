// A client's edits of device settings (sample rate, LED, pot lock, meter references) and of the
// user's channel names.
#include <fmt/format.h>

#include "log/log.hpp"
#include "protocol/control.hpp"
#include "state/app_state.hpp"
#include "state/log_target.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

std::string device_not_found(const std::string& address) { return "Device '" + address + "' not found"; }

// Writes `apply` into the device's MONITORING record when it has one. Nothing when the device is
// not registered, else whether it has been heard (and so had a record to write into).
template <class Apply>
std::optional<bool> update_monitoring(Registry& registry, const std::string& address, Apply apply) {
  return registry.modify(address, [&](DeviceRecord& device) {
    if (!device.monitoring) return false;
    apply(*device.monitoring);
    return true;
  });
}

}  // namespace

asio::awaitable<Result<void>> AppState::set_fs(std::string address, std::uint8_t fs) {
  if (fs > 2) co_return fail(fmt::format("Invalid sample-rate code {} (expected 0=48 k, 1=96 k, 2=192 k)", fs));
  const auto heard = update_monitoring(registry_, address, [&](auto& m) { m.fs = fs; });
  if (!heard) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "Sample rate updated (UI edit)", {"address", address}, {"fs", fs});
  co_await control_->send_if_heard(*heard, address, FsCommand{fs});
  publish(FsUpdate{std::move(address), fs});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_led(std::string address, std::uint8_t led) {
  const auto capped = std::min(led, protocol::kMaxLedLevel);
  const auto heard = update_monitoring(registry_, address, [&](auto& m) { m.led = capped; });
  if (!heard) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "LED intensity updated (UI edit)", {"address", address}, {"led", capped});
  if (!*heard) {
    LedCommand{capped}.warn_skipped(address);
  } else {
    co_await control_->schedule_led(address, capped);
  }
  publish(LedUpdate{std::move(address), capped});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_pot_lock(std::string address, bool locked) {
  const auto heard = update_monitoring(registry_, address, [&](auto& m) { m.pot_lock = locked; });
  if (!heard) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "Pot lock updated (UI edit)", {"address", address}, {"locked", locked});
  co_await control_->send_if_heard(*heard, address, PotLockCommand{locked});
  publish(PotLockUpdate{std::move(address), locked});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_mref(std::string address, std::uint8_t index, std::int16_t value) {
  if (index > protocol::kMaxMrefIndex) {
    co_return fail(fmt::format("Invalid mref index {} (expected 0..{})", index, protocol::kMaxMrefIndex + 1));
  }
  std::int16_t level = 0;
  const auto heard = registry_.modify(address, [&](DeviceRecord& device) {
    auto& monitoring = device.monitoring;
    level = held_mref_level(index, value, monitoring ? std::optional(monitoring->mref) : std::nullopt);
    if (monitoring) monitoring->mref[index] = level;
    return monitoring.has_value();
  });
  if (!heard) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "mref updated (UI edit)", {"address", address}, {"index", index}, {"value", level});
  co_await control_->send_if_heard(*heard, address, MrefCommand{index, level});
  publish(MrefUpdate{std::move(address), index, level});
  co_return Result<void>{};
}

}  // namespace vlz::state
