#pragma once
// The settings kept across runs: the selected interface and the user's channel names.
// A plain value; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace vlz::config {

// Channel index → channel name, for one device.
using DeviceChannelNames = std::unordered_map<std::uint64_t, std::string>;
// Device name (the DNS-SD instance label) → its channel names.
using ChannelNames = std::unordered_map<std::string, DeviceChannelNames>;

struct AppConfig {
  std::optional<std::string> active_interface;
  ChannelNames channel_names;

  bool operator==(const AppConfig&) const = default;
};

}  // namespace vlz::config
