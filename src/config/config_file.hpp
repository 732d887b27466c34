#pragma once
// config.json in the user's data directory: read once at start-up, written after every interface
// switch and channel-name edit. Neither operation fails towards its caller: problems are logged
// and the defaults (load) or the old file (save) stay. Thread-safe; saves should be serialised
// by the caller when the order of two saves matters.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "util/json_error.hpp"
#include "util/result.hpp"

namespace vlz::config {

// A configuration file larger than this is refused at load: two settings fill a few kilobytes
// even for a studio of many devices, and a file of hundreds of megabytes would take seconds and
// gigabytes to read.
inline constexpr std::size_t kMaxConfigFileBytes = 1024 * 1024;

// <data dir>/vl-zaderivezu/config.json, computed anew on every call.
std::filesystem::path config_path();

AppConfig load_config();
// The file's text read strictly: an object with the two optional keys; anything else is an error.
Result<AppConfig, json::Error> parse_config(std::string_view text);
void save_config(const AppConfig& config);
// Writes text made by config_text, so that a caller can measure a file before it is written and
// then save that very text.
void save_config_text(std::string_view text);
// Deletes the temporary files of saves that a killed process left beside config.json; saves still
// under way are left alone. Run at start-up.
void remove_abandoned_saves();

// The file's text: pretty-printed with two-space indentation, no final line break.
std::string config_text(const AppConfig& config);
// The same text from the two settings where they are, without copying them into an AppConfig.
std::string config_text(const std::optional<std::string>& active_interface, const ChannelNames& channel_names);

}  // namespace vlz::config
