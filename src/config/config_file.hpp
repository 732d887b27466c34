#pragma once
// config.json in the user's data directory: read once at start-up, written after every interface
// switch and channel-name edit. Neither operation fails towards its caller: problems are logged
// and the defaults (load) or the old file (save) stay. Thread-safe; saves should be serialised
// by the caller when the order of two saves matters.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "config/repeated_failures.hpp"
#include "util/json_error.hpp"
#include "util/result.hpp"

namespace vlz::config {

// The bound of the file as the program writes it (pretty-printed), applied alike by start-up, which
// reads no larger file and refuses one whose settings would make a larger file when saved, and by
// the saves, so that every file start-up accepts is accepted again after the program rewrote it.
// Two settings fill a few hundred kilobytes even for a studio of a thousand named devices; a file
// of hundreds of megabytes would take seconds and gigabytes to read. Every file of up to 1 MiB,
// the bound of earlier versions, stays within it once pretty-printed.
inline constexpr std::size_t kMaxConfigFileBytes = 4 * 1024 * 1024;
// What the interface's name can take in the file: Linux's longest (15 bytes), each byte written
// as \u00XX at worst, in quotes.
inline constexpr std::size_t kInterfaceNameRoom = 2 + 15 * 6;

// The size of the file these names make with the longest interface name: the most that a save
// of them can write.
std::size_t largest_saved_size(const ChannelNames& channel_names);
// The same from its parts, for a holder of many names that keeps their sum edit by edit instead
// of measuring every name again: the bytes one device's entry takes in the file, and the size
// that `devices` entries taking `entries_size` bytes in all make.
std::size_t device_entry_size(std::string_view device, const DeviceChannelNames& channels);
std::size_t largest_saved_size(std::size_t devices, std::size_t entries_size);

// <data dir>/vl-zaderivezu/config.json, computed anew on every call.
std::filesystem::path config_path();

AppConfig load_config();
// The file's text read strictly: an object with the two optional keys; anything else is an error.
Result<AppConfig, json::Error> parse_config(std::string_view text);

// Writes config.json with text made by config_text, so that a caller can measure a file before it
// is written and then save that very text. Its first save keeps a file that start-up would refuse
// aside instead of replacing it (rejected_config.hpp). A failure is logged once for its cause; the
// same failure again is only counted, and the save that works again says how many failed before
// it. Thread-safe: one save at a time.
class ConfigSaver {
 public:
  // True when the file holds the text.
  bool save(std::string_view text);

 private:
  // Under mutex_: false, with the failure logged, when a file that failed to load could not be
  // moved aside; nothing may be saved over it then.
  bool keep_file_that_failed_to_load(const std::filesystem::path& path);

  std::mutex mutex_;
  RepeatedFailures failures_;
  bool checked_replaced_file_ = false;  // under mutex_
};

// One save with a report of its own.
void save_config(const AppConfig& config);
// Deletes the temporary files of saves that a killed process left beside config.json; saves still
// under way are left alone. Run at start-up.
void remove_abandoned_saves();

// The file's text: pretty-printed with two-space indentation, no final line break.
std::string config_text(const AppConfig& config);
// The same text from the two settings where they are, without copying them into an AppConfig.
std::string config_text(const std::optional<std::string>& active_interface, const ChannelNames& channel_names);

}  // namespace vlz::config
