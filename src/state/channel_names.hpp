#pragma once
// The user's channel names, keyed by device name so they survive a change of address, and their
// saves to the configuration file together with the active interface's name.
//
// Thread-safe: the names sit behind one lock, held for a change and its copy only. Saves run on
// the caller's thread, one at a time, and a save never puts an older state on disk than the file
// already holds.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "config/app_config.hpp"
#include "state/active_interface.hpp"
#include "util/result.hpp"

namespace vlz::state {

class ChannelNames {
 public:
  static constexpr std::size_t kMaxDeviceNameBytes = 128;
  static constexpr std::uint64_t kMaxChannels = 64;
  static constexpr std::size_t kMaxChannelNameChars = 64;
  // Devices that can have names at once. Even with every channel of each named, device and
  // channel names at their longest and in the costliest JSON escaping, a save stays below the
  // configuration file size that start-up accepts, so the program never writes a file it would
  // then refuse.
  static constexpr std::size_t kMaxNamedDevices = 39;

  using SaveConfig = std::function<void(const config::AppConfig&)>;

  ChannelNames(SaveConfig save_config, std::shared_ptr<const ActiveInterface> active);

  config::ChannelNames copy() const;
  // Set-up only: replaces every name at once, without a save.
  void replace(config::ChannelNames names);

  // The name as it was stored: absent when the edit cleared it.
  struct Stored {
    std::optional<std::string> name;
  };
  // Sets a channel's name, trimmed of white space, or clears it (no name, or nothing left after
  // trimming), then saves. Nothing, with a WARN event and no change, when the device name, the
  // channel or the name is out of bounds. The error, for the user, when the name would be the
  // first of one device too many.
  Result<std::optional<Stored>> set(const std::string& device_name, std::uint64_t channel,
                                    std::optional<std::string> name);

  // Saves the names as they are now.
  void save();

 private:
  void write(const config::ChannelNames& names, std::uint64_t version);

  SaveConfig save_config_;
  std::shared_ptr<const ActiveInterface> active_;

  mutable std::shared_mutex names_mutex_;
  config::ChannelNames names_;
  // Taken while names_mutex_ is held (shared or exclusive), so versions follow the order of the copies.
  std::atomic<std::uint64_t> last_version_{0};

  std::mutex save_mutex_;
  std::uint64_t saved_version_ = 0;  // under save_mutex_
};

}  // namespace vlz::state
