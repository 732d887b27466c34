// A client's edits of device settings (sample rate, LED, pot lock, meter references) and of the
// user's channel names.
#include <fmt/format.h>

#include "protocol/control.hpp"
#include "state/control_send.hpp"
#include "state/rules.hpp"
#include "util/unicode.hpp"

namespace vlz::state {
namespace {

constexpr std::size_t kMaxDeviceNameBytes = 128;
constexpr std::uint64_t kMaxChannels = 64;
constexpr std::size_t kMaxChannelNameChars = 64;

std::string device_not_found(const std::string& address) { return "Device '" + address + "' not found"; }

}  // namespace

// Writes `apply` into the device's MONITORING record when it has one. Returns nullopt when the
// device is not registered, else whether a record was there.
template <class Apply>
static std::optional<bool> update_monitoring(std::shared_mutex& mutex,
                                             std::unordered_map<std::string, DeviceRecord>& devices,
                                             const std::string& address, Apply apply) {
  std::unique_lock lock(mutex);
  auto it = devices.find(address);
  if (it == devices.end()) return std::nullopt;
  if (!it->second.monitoring) return false;
  apply(*it->second.monitoring);
  return true;
}

asio::awaitable<Result<void>> AppState::set_fs(std::string address, std::uint8_t fs) {
  if (fs > 2) co_return fail(fmt::format("Invalid sample-rate code {} (expected 0=48 k, 1=96 k, 2=192 k)", fs));
  const auto found = update_monitoring(devices_mutex_, devices_, address, [&](auto& m) { m.fs = fs; });
  if (!found) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "Sample rate updated (UI edit)", {"address", address}, {"fs", fs});
  if (!*found) {
    VLZ_WARN(kStateTarget, "Skipping CONTROL fs send — no MONITORING observed yet", {"address", address});
  } else {
    co_await send_control(kFsKind, address, protocol::encode_control_fs(fs), [&](const std::string& target) {
      VLZ_DEBUG(kStateTarget, "TX: CONTROL fs", {"target", target}, {"fs", fs});
    });
  }
  publish(FsUpdate{std::move(address), fs});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_led(std::string address, std::uint8_t led) {
  const auto capped = std::min(led, protocol::kMaxLedLevel);
  const auto found = update_monitoring(devices_mutex_, devices_, address, [&](auto& m) { m.led = capped; });
  if (!found) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "LED intensity updated (UI edit)", {"address", address}, {"led", capped});
  if (!*found) {
    VLZ_WARN(kStateTarget, "Skipping CONTROL led send — no MONITORING observed yet", {"address", address});
  } else {
    co_await schedule_led_send(address, capped);
  }
  publish(LedUpdate{std::move(address), capped});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_pot_lock(std::string address, bool locked) {
  const auto found = update_monitoring(devices_mutex_, devices_, address, [&](auto& m) { m.pot_lock = locked; });
  if (!found) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "Pot lock updated (UI edit)", {"address", address}, {"locked", locked});
  if (!*found) {
    VLZ_WARN(kStateTarget, "Skipping CONTROL pot_lock send — no MONITORING observed yet", {"address", address});
  } else {
    co_await send_control(kPotLockKind, address, protocol::encode_control_pot_lock(locked),
                          [&](const std::string& target) {
                            VLZ_DEBUG(kStateTarget, "TX: CONTROL pot_lock", {"target", target}, {"locked", locked});
                          });
  }
  publish(PotLockUpdate{std::move(address), locked});
  co_return Result<void>{};
}

asio::awaitable<Result<void>> AppState::set_mref(std::string address, std::uint8_t index, std::int16_t value) {
  if (index > protocol::kMaxMrefIndex) {
    co_return fail(fmt::format("Invalid mref index {} (expected 0..{})", index, protocol::kMaxMrefIndex + 1));
  }
  std::int16_t level = 0;
  std::optional<bool> found;
  {
    std::unique_lock lock(devices_mutex_);
    auto it = devices_.find(address);
    if (it != devices_.end()) {
      auto& monitoring = it->second.monitoring;
      level = held_mref_level(index, value, monitoring ? std::optional(monitoring->mref) : std::nullopt);
      if (monitoring) monitoring->mref[index] = level;
      found = monitoring.has_value();
    }
  }
  if (!found) co_return fail(device_not_found(address));
  VLZ_DEBUG(kStateTarget, "mref updated (UI edit)", {"address", address}, {"index", index}, {"value", level});
  if (!*found) {
    VLZ_WARN(kStateTarget, "Skipping CONTROL mref send — no MONITORING observed yet", {"address", address});
  } else {
    co_await send_control(kMrefKind, address, protocol::encode_control_mref(index, level),
                          [&](const std::string& target) {
                            VLZ_DEBUG(kStateTarget, "TX: CONTROL mref", {"target", target}, {"index", index},
                                      {"value", level});
                          });
  }
  publish(MrefUpdate{std::move(address), index, level});
  co_return Result<void>{};
}

void AppState::set_channel_name(const std::string& device_name, std::uint64_t channel,
                                std::optional<std::string> name) {
  std::optional<std::string> trimmed;
  if (name) {
    std::string t(unicode::trim_white_space(*name));
    if (!t.empty()) trimmed = std::move(t);
  }
  const std::optional<std::size_t> name_len =
      trimmed ? std::optional(unicode::code_point_count(*trimmed)) : std::nullopt;
  if (device_name.size() > kMaxDeviceNameBytes || channel >= kMaxChannels ||
      (name_len && *name_len > kMaxChannelNameChars)) {
    VLZ_WARN(kStateTarget, "Rejected channel-name edit: out of bounds", {"device_name_len", device_name.size()},
             {"channel", channel},
             {"name_len", log::debug(name_len)});
    return;
  }
  config::ChannelNames copy;
  std::uint64_t version = 0;
  {
    std::unique_lock lock(names_mutex_);
    if (trimmed) {
      channel_names_[device_name][channel] = *trimmed;
    } else if (auto it = channel_names_.find(device_name); it != channel_names_.end()) {
      it->second.erase(channel);
      if (it->second.empty()) channel_names_.erase(it);
    }
    copy = channel_names_;
    version = next_config_version();
  }
  save_config_now(copy, version);
  publish(ChannelNameUpdate{device_name, channel, std::move(trimmed)});
}

}  // namespace vlz::state
