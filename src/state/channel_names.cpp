#include "state/channel_names.hpp"

#include <string>
#include <utility>

#include "config/config_file.hpp"
#include "log/log.hpp"
#include "state/log_target.hpp"
#include "util/unicode.hpp"

namespace vlz::state {
namespace {

std::string too_many_devices_text() {
  return "Channel names are kept for at most " + std::to_string(ChannelNames::kMaxNamedDevices) +
         " devices: clear the names of a device you no longer use before naming another";
}

std::string file_too_large_text() {
  return "The channel names would make the configuration larger than the " +
         std::to_string(config::kMaxConfigFileBytes) + " bytes it may have: clear names you no longer use";
}

}  // namespace

ChannelNames::ChannelNames(SaveConfig save_config, std::shared_ptr<const ActiveInterface> active)
    : save_config_(std::move(save_config)), active_(std::move(active)) {}

config::ChannelNames ChannelNames::copy() const {
  std::shared_lock lock(names_mutex_);
  return names_;
}

void ChannelNames::replace(config::ChannelNames names) {
  std::unique_lock lock(names_mutex_);
  names_ = std::move(names);
}

Result<std::optional<ChannelNames::Stored>> ChannelNames::set(const std::string& device_name, std::uint64_t channel,
                                                              std::optional<std::string> name,
                                                              std::string_view sender) {
  std::optional<std::string> trimmed;
  if (name) {
    std::string t(unicode::trim_white_space(*name));
    if (!t.empty()) trimmed = std::move(t);
  }
  const std::optional<std::size_t> name_len =
      trimmed ? std::optional(unicode::code_point_count(*trimmed)) : std::nullopt;
  if (device_name.size() > kMaxDeviceNameBytes || channel >= kMaxChannels ||
      (name_len && *name_len > kMaxChannelNameChars)) {
    VLZ_WARN_PER_SOURCE(sender, kStateTarget, "Rejected channel-name edit: out of bounds",
                        {"device_name_len", device_name.size()}, {"channel", channel},
                        {"name_len", log::debug(name_len)});
    return std::optional<Stored>{};
  }
  std::string text;
  std::uint64_t version = 0;
  {
    std::unique_lock lock(names_mutex_);
    if (trimmed) {
      auto stored = store(device_name, channel, *trimmed);
      if (!stored) return fail(stored.error());
      text = std::move(*stored);
    } else {
      text = clear(device_name, channel);
    }
    version = ++last_version_;
  }
  write(text, version);
  return std::optional(Stored{std::move(trimmed)});
}

Result<std::string> ChannelNames::store(const std::string& device_name, std::uint64_t channel,
                                        const std::string& name) {
  if (names_.size() >= kMaxNamedDevices && !names_.contains(device_name)) return fail(too_many_devices_text());
  const auto [device, new_device] = names_.try_emplace(device_name);
  const auto [entry, new_channel] = device->second.try_emplace(channel);
  std::string previous = std::exchange(entry->second, name);
  // The bound that start-up applies: the file these names make with the longest interface name, so
  // that an interface switch can rewrite them, and every file that start-up took in can take an
  // edit that does not make it larger.
  if (config::largest_saved_size(names_) > config::kMaxConfigFileBytes) {
    if (new_device) {
      names_.erase(device);
    } else if (new_channel) {
      device->second.erase(entry);
    } else {
      entry->second = std::move(previous);
    }
    return fail(file_too_large_text());
  }
  return file_text();
}

std::string ChannelNames::clear(const std::string& device_name, std::uint64_t channel) {
  if (auto it = names_.find(device_name); it != names_.end()) {
    it->second.erase(channel);
    if (it->second.empty()) names_.erase(it);
  }
  return file_text();
}

std::string ChannelNames::file_text() const { return config::config_text(active_->name(), names_); }

void ChannelNames::save() {
  std::string text;
  std::uint64_t version = 0;
  {
    std::shared_lock lock(names_mutex_);
    text = file_text();
    version = ++last_version_;
  }
  write(text, version);
}

void ChannelNames::write(std::string_view text, std::uint64_t version) {
  std::lock_guard lock(save_mutex_);
  // A save that lost the race to a newer one must not put the older state back on disk.
  if (version < saved_version_) return;
  saved_version_ = version;
  save_config_(text);
}

}  // namespace vlz::state
