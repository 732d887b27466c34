#pragma once
// The user's channel names, keyed by device name so they survive a change of address, and their
// saves to the configuration file together with the active interface's name.
//
// Thread-safe: the names sit behind one lock, held for a change and the text of its save. Saves run on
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
#include <string_view>

#include "config/app_config.hpp"
#include "state/active_interface.hpp"
#include "util/result.hpp"

namespace vlz::state {

class ChannelNames {
 public:
  static constexpr std::size_t kMaxDeviceNameBytes = 128;
  static constexpr std::uint64_t kMaxChannels = 64;
  static constexpr std::size_t kMaxChannelNameChars = 64;
  // Devices that can have names at once: far more than a studio has, few enough to refuse a
  // client that invents device names without end.
  static constexpr std::size_t kMaxNamedDevices = 1024;

  using SaveConfig = std::function<void(std::string_view text)>;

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
  // channel or the name is out of bounds; those events are held to a rate per `sender`, the client
  // that asked. The error, for the user, and no change when the name would be the first of one
  // device too many or would make the saved file too large for start-up to read it back; clearing a
  // name is never refused.
  Result<std::optional<Stored>> set(const std::string& device_name, std::uint64_t channel,
                                    std::optional<std::string> name, std::string_view sender);

  // Saves the names as they are now.
  void save();

 private:
  // Under names_mutex_ held exclusively: stores the name, or leaves the names exactly as they were
  // and gives the error when the save would be too large. The text to save on success.
  Result<std::string> store(const std::string& device_name, std::uint64_t channel, const std::string& name);
  // Under names_mutex_ held exclusively: clears the name. The text to save.
  std::string clear(const std::string& device_name, std::uint64_t channel);
  // Under names_mutex_: the file's text for the names as they are.
  std::string file_text() const;
  void write(std::string_view text, std::uint64_t version);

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
