#pragma once
// What changed in the state, as it publishes it: one device, its channels and settings, the lists
// of devices and interfaces, the channel names. Each change owns copies of everything it carries.
// Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/app_config.hpp"
#include "net/interface_record.hpp"
#include "state/channel_state.hpp"
#include "state/device_record.hpp"

namespace vlz::state {

struct DeviceOnline {
  DeviceRecord device;
};
struct DeviceOffline {
  std::string address;
};
struct InterfaceChanged {
  net::InterfaceRecord iface;
};
struct DeviceList {
  std::vector<DeviceRecord> devices;
};
struct InterfaceList {
  std::vector<net::InterfaceRecord> interfaces;
};
struct ChannelUpdate {
  std::string address;
  std::uint64_t channel = 0;
  ChannelState state;
};
struct ChannelNameUpdate {
  std::string device_name;
  std::uint64_t channel = 0;
  std::optional<std::string> name;  // absent when the name was cleared
};
struct ChannelNamesSnapshot {
  config::ChannelNames names;
};
struct FsUpdate {
  std::string address;
  std::uint8_t fs = 0;
};
struct LedUpdate {
  std::string address;
  std::uint8_t led = 0;
};
struct PotLockUpdate {
  std::string address;
  bool locked = false;
};
struct MrefUpdate {
  std::string address;
  std::uint8_t index = 0;
  std::int16_t value = 0;
};

using StateChange =
    std::variant<DeviceOnline, DeviceOffline, InterfaceChanged, DeviceList, InterfaceList, ChannelUpdate,
                 ChannelNameUpdate, ChannelNamesSnapshot, FsUpdate, LedUpdate, PotLockUpdate, MrefUpdate>;

}  // namespace vlz::state
