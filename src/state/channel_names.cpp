/*
 * Keeps the user's channel names per device behind a shared mutex, together with a running total
 * of their saved entry sizes. The total lets each edit check the configuration file's size limit
 * without rebuilding the text. set validates and trims, then calls store or clear under the
 * exclusive lock. Afterwards save() marks the file unsaved for the coalescing saver, whose text
 * callback reads the active interface name and then the names.
 */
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

ChannelNames::ChannelNames(const StateServices& services, std::shared_ptr<const ActiveInterface> active)
    : active_(std::move(active)) {
  // Without a save_config service there is no saver, and save and finish_saves do nothing.
  if (services.save_config) {
    saves_ = CoalescedSaves::create(services.blocking, services.clock, [this] { return file_text(); },
                                    services.save_config);
  }
}

ChannelNames::~ChannelNames() {
  // Closes the saver first, because its text callback reads this object's members.
  if (saves_) saves_->close();
}

config::ChannelNames ChannelNames::copy() const {
  std::shared_lock lock(names_mutex_);
  return names_;
}

void ChannelNames::replace(config::ChannelNames names) {
  // The sizes are summed before the lock is taken, so the lock covers only the swap.
  std::size_t entries_size = 0;
  for (const auto& [device, channels] : names) entries_size += config::device_entry_size(device, channels);
  std::unique_lock lock(names_mutex_);
  names_ = std::move(names);
  entries_size_ = entries_size;
}

Result<std::optional<ChannelNames::Stored>> ChannelNames::set(const std::string& device_name, std::uint64_t channel,
                                                              std::optional<std::string> name,
                                                              std::string_view sender) {
  // A name that trims to nothing counts as no name, which clears the channel.
  std::optional<std::string> trimmed;
  if (name) {
    std::string t(unicode::trim_white_space(*name));
    if (!t.empty()) trimmed = std::move(t);
  }
  // Measured in code points, not bytes.
  const std::optional<std::size_t> name_len =
      trimmed ? std::optional(unicode::code_point_count(*trimmed)) : std::nullopt;
  if (device_name.size() > kMaxDeviceNameBytes || channel >= kMaxChannels ||
      (name_len && *name_len > kMaxChannelNameChars)) {
    VLZ_WARN_PER_SOURCE(sender, kStateTarget, "Rejected channel-name edit: out of bounds",
                        {"device_name_len", device_name.size()}, {"channel", channel},
                        {"name_len", log::debug(name_len)});
    // Out-of-bounds edits are not errors: they are logged, and the empty result tells the caller
    // to publish nothing.
    return std::optional<Stored>{};
  }
  {
    std::unique_lock lock(names_mutex_);
    if (trimmed) {
      if (auto stored = store(device_name, channel, *trimmed); !stored) return fail(stored.error());
    } else {
      clear(device_name, channel);
    }
  }
  // Runs after the lock is released, and also when the clear found nothing to remove.
  save();
  return std::optional(Stored{std::move(trimmed)});
}

Result<void> ChannelNames::store(const std::string& device_name, std::uint64_t channel, const std::string& name) {
  // The device cap applies only to new devices; a device already named can always take more
  // channels.
  if (names_.size() >= kMaxNamedDevices && !names_.contains(device_name)) return fail(too_many_devices_text());
  const std::size_t entry_before = entry_size(device_name);
  const auto [device, new_device] = names_.try_emplace(device_name);
  const auto [entry, new_channel] = device->second.try_emplace(channel);
  std::string previous = std::exchange(entry->second, name);
  // The old entry's size is swapped for the new one. For example, a total of 100 whose device
  // entry grew from 30 to 45 becomes 115.
  const std::size_t entries_size = entries_size_ - entry_before + entry_size(device_name);
  // The bound that start-up applies: the file these names make with the longest interface name, so
  // that an interface switch can rewrite them, and every file that start-up took in can take an
  // edit that does not make it larger.
  if (config::largest_saved_size(names_.size(), entries_size) > config::kMaxConfigFileBytes) {
    // The rollback undoes exactly what the emplace and exchange did, so a refused edit leaves the
    // names as they were.
    if (new_device) {
      names_.erase(device);
    } else if (new_channel) {
      device->second.erase(entry);
    } else {
      entry->second = std::move(previous);
    }
    return fail(file_too_large_text());
  }
  entries_size_ = entries_size;
  return {};
}

void ChannelNames::clear(const std::string& device_name, std::uint64_t channel) {
  const auto it = names_.find(device_name);
  if (it == names_.end()) return;
  // The device's entry size is removed first and added back only if the device still has names.
  entries_size_ -= entry_size(device_name);
  it->second.erase(channel);
  if (it->second.empty()) {
    names_.erase(it);
  } else {
    entries_size_ += entry_size(device_name);
  }
}

std::size_t ChannelNames::entry_size(const std::string& device_name) const {
  const auto it = names_.find(device_name);
  // Zero for a device with no names.
  return it == names_.end() ? 0 : config::device_entry_size(it->first, it->second);
}

std::string ChannelNames::file_text() const {
  // The interface name is read before the names lock is taken, so the two locks are never held
  // together.
  auto interface_name = active_->name();
  std::shared_lock lock(names_mutex_);
  return config::config_text(interface_name, names_);
}

void ChannelNames::save() {
  if (saves_) saves_->changed();
}

CoalescedSaves::Final ChannelNames::finish_saves() {
  // With no saver there is never anything unsaved.
  return saves_ ? saves_->finish() : CoalescedSaves::Final::NothingUnsaved;
}

}  // namespace vlz::state
