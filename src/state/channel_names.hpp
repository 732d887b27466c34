#pragma once
// The user's channel names, keyed by device name so they survive a change of address, and the
// saves of the configuration file that carry them together with the active interface's name.
//
// Thread-safe: the names sit behind one lock, held for a change, or for the text of a write. An
// edit never writes: it marks the settings unsaved, and the coalesced saves (coalesced_saves.hpp)
// write them on their own thread, as they are when the write starts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "config/app_config.hpp"
#include "state/active_interface.hpp"
#include "state/coalesced_saves.hpp"
#include "state/services.hpp"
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

  // Without `services.save_config` nothing is ever saved.
  ChannelNames(const StateServices& services, std::shared_ptr<const ActiveInterface> active);
  // Lets no write start and waits for the one under way, which reads the names.
  ~ChannelNames();
  ChannelNames(const ChannelNames&) = delete;
  ChannelNames& operator=(const ChannelNames&) = delete;

  config::ChannelNames copy() const;
  // Set-up only: replaces every name at once, without a save.
  void replace(config::ChannelNames names);

  // The name as it was stored: absent when the edit cleared it.
  struct Stored {
    std::optional<std::string> name;
  };
  // Sets a channel's name, trimmed of white space, or clears it (no name, or nothing left after
  // trimming), and marks the settings unsaved. Nothing, with a WARN event and no change, when the
  // device name, the channel or the name is out of bounds; those events are held to a rate per
  // `sender`, the client that asked. The error, for the user, and no change when the name would be
  // the first of one device too many or would make the saved file too large for start-up to read it
  // back; clearing a name is never refused.
  Result<std::optional<Stored>> set(const std::string& device_name, std::uint64_t channel,
                                    std::optional<std::string> name, std::string_view sender);

  // Marks the settings unsaved: the names and the active interface's name as they are when the
  // write starts will be written. Never waits.
  void save();
  // For the end of the process: writes at once, on the calling thread, what is still unsaved, and
  // lets no write start after it.
  CoalescedSaves::Final finish_saves();

 private:
  // Under names_mutex_ held exclusively: stores the name, or leaves the names exactly as they were
  // and gives the error when the saved file would be too large.
  Result<void> store(const std::string& device_name, std::uint64_t channel, const std::string& name);
  // Under names_mutex_ held exclusively: clears the name.
  void clear(const std::string& device_name, std::uint64_t channel);
  // Under names_mutex_: what the device's entry takes in the file, 0 when it has none.
  std::size_t entry_size(const std::string& device_name) const;
  // The file's text for the names and the interface as they are now.
  std::string file_text() const;

  std::shared_ptr<const ActiveInterface> active_;

  mutable std::shared_mutex names_mutex_;
  config::ChannelNames names_;
  // Under names_mutex_: the bytes that the devices' entries take in the file, kept edit by edit,
  // so that the size bound costs an edit the names of one device, not of all.
  std::size_t entries_size_ = 0;

  std::shared_ptr<CoalescedSaves> saves_;  // null when nothing is saved
};

}  // namespace vlz::state
