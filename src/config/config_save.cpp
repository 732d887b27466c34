/*
 * Writes config.json and sizes it before writing. config_text lays out the pretty-printed text by
 * hand from fixed pieces. The size functions reuse the same pieces and append_device, so a
 * measured size matches what a save writes. ConfigSaver::save runs under its mutex: it creates the
 * folder, moves aside a file start-up would refuse on its first successful pass, and then replaces
 * the file atomically. Each failure is reported through RepeatedFailures.
 */
#include <chrono>
#include <system_error>

#include "config/config_file.hpp"
#include "config/rejected_config.hpp"
#include "log/log.hpp"
#include "util/atomic_file.hpp"
#include "util/json_writer.hpp"

namespace vlz::config {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::config";

// Wraps the escaped text in quotes. Device names, channel keys and names are all written this way.
void append_string(std::string& out, std::string_view s) {
  out.push_back('"');
  json::append_escaped(out, s);
  out.push_back('"');
}

// The pieces of the file's text around the interface's name and the channel names.
constexpr std::string_view kHead = "{\n  \"active_interface\": ";
constexpr std::string_view kNamesKey = ",\n  \"channel_names\": ";
constexpr std::string_view kNoNames = "{}";
constexpr std::string_view kNamesOpen = "{";
constexpr std::string_view kNamesClose = "\n  }";
constexpr std::string_view kTail = "\n}";
constexpr std::string_view kNull = "null";
// Before each device's entry but the first, which goes without the comma.
constexpr std::string_view kDeviceSeparator = ",\n    ";

// One device's entry as the file holds it, with the separator before it.
void append_device(std::string& out, std::string_view device, const DeviceChannelNames& channels) {
  // Every entry starts with the separator, comma included. config_text strips the first comma
  // afterwards, and device_entry_size counts it.
  out += kDeviceSeparator;
  append_string(out, device);
  out += ": ";
  if (channels.empty()) {
    out += "{}";
    return;
  }
  out += "{";
  bool first_channel = true;
  for (const auto& [channel, name] : channels) {
    out += first_channel ? "\n      " : ",\n      ";
    first_channel = false;
    // Channel indices are written as quoted decimal strings, because JSON keys are strings.
    append_string(out, std::to_string(channel));
    out += ": ";
    append_string(out, name);
  }
  out += "\n    }";
}

}  // namespace

std::string config_text(const AppConfig& config) { return config_text(config.active_interface, config.channel_names); }

std::string config_text(const std::optional<std::string>& active_interface, const ChannelNames& channel_names) {
  std::string out(kHead);
  if (active_interface) {
    append_string(out, *active_interface);
  } else {
    out += kNull;
  }
  out += kNamesKey;
  if (channel_names.empty()) {
    out += kNoNames;
  } else {
    out += kNamesOpen;
    const std::size_t first_entry = out.size();
    for (const auto& [device, channels] : channel_names) append_device(out, device, channels);
    // For one device "a" with no channels, the names become {\n    "a": {}\n  } once the leading
    // comma is gone.
    out.erase(first_entry, 1);  // the first entry has no comma before it
    out += kNamesClose;
  }
  out += kTail;
  return out;
}

std::size_t device_entry_size(std::string_view device, const DeviceChannelNames& channels) {
  std::string entry;
  append_device(entry, device, channels);
  return entry.size();
}

std::size_t largest_saved_size(std::size_t devices, std::size_t entries_size) {
  // Every entry is counted with its separator, so one comma is taken off for the first entry. The
  // interface is counted at its largest room instead of its real text. With no names the result is
  // 24 + 92 + 21 + 2 + 2 = 141 bytes.
  const std::size_t names = devices == 0 ? kNoNames.size() : kNamesOpen.size() + entries_size - 1 + kNamesClose.size();
  return kHead.size() + kInterfaceNameRoom + kNamesKey.size() + names + kTail.size();
}

std::size_t largest_saved_size(const ChannelNames& channel_names) {
  std::size_t entries = 0;
  for (const auto& [device, channels] : channel_names) entries += device_entry_size(device, channels);
  return largest_saved_size(channel_names.size(), entries);
}

bool ConfigSaver::save(std::string_view text) {
  const std::lock_guard lock(mutex_);
  const auto path = config_path();
  const auto dir = path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    // Each cause is prefixed by its step, so the same system message from a different step is
    // still reported.
    if (failures_.failed("dir: " + error.message())) {
      VLZ_WARN(kTarget, "Could not create config dir", {"dir", log::debug(dir)}, {"error", error.message()});
    }
    return false;
  }
  // The flag is set only once the file was kept aside or needed nothing. A failed attempt is
  // retried by the next save, and nothing is written until it succeeds.
  if (!checked_replaced_file_) {
    if (!keep_file_that_failed_to_load(path)) return false;
    checked_replaced_file_ = true;
  }
  error = util::replace_file_atomically(path, text);
  if (error) {
    if (failures_.failed("write: " + error.message())) {
      VLZ_WARN(kTarget, "Config write failed", {"path", log::debug(path)}, {"error", error.message()});
    }
    return false;
  }
  if (const auto failed = failures_.succeeded(); failed > 0) {
    VLZ_INFO(kTarget, "Config written again after failed saves", {"path", log::debug(path)},
             {"failed_saves", failed});
  }
  VLZ_DEBUG(kTarget, "Config saved", {"path", log::debug(path)});
  return true;
}

bool ConfigSaver::keep_file_that_failed_to_load(const std::filesystem::path& path) {
  auto kept = keep_rejected_config(path, std::chrono::system_clock::now());
  if (!kept) {
    if (failures_.failed("keep: " + kept.error().message())) {
      VLZ_ERROR(kTarget, "Config that failed to load could not be kept aside — not saving over it",
                {"path", log::debug(path)}, {"error", kept.error().message()});
    }
    return false;
  }
  // An empty optional means the file was missing, loaded, or is a folder, so there is nothing to
  // report.
  if (*kept) {
    VLZ_ERROR(kTarget, "Config that failed to load kept aside before saving over it", {"path", log::debug(path)},
              {"kept_as", log::debug((*kept)->kept_as)}, {"error", (*kept)->why});
  }
  return true;
}

// A fresh ConfigSaver is made per call, so the rejected-file check runs again and no failure count
// carries over between calls.
void save_config(const AppConfig& config) { ConfigSaver().save(config_text(config)); }

void remove_abandoned_saves() { util::remove_abandoned_replacements(config_path()); }

}  // namespace vlz::config
