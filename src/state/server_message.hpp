#pragma once
// The state events and snapshots that every WebSocket client receives. Each message owns copies
// of everything it carries. Plain values; any thread.
#include <cstdint>
#include <memory>
#include <mutex>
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

using ServerMessage =
    std::variant<DeviceOnline, DeviceOffline, InterfaceChanged, DeviceList, InterfaceList, ChannelUpdate,
                 ChannelNameUpdate, ChannelNamesSnapshot, FsUpdate, LedUpdate, PotLockUpdate, MrefUpdate>;

// The compact JSON text {"type":"<variant>","payload":...}.
std::string serialize_server_message(const ServerMessage& message);

// A published event, shared by every session. Its JSON text is encoded once, by whichever session
// needs it first, so an event that nobody receives costs no encoding. Thread-safe.
class StateEvent {
 public:
  explicit StateEvent(ServerMessage message) : message_(std::move(message)) {}

  const ServerMessage& message() const { return message_; }
  const std::string& json() const {
    std::call_once(encoded_, [this] { json_ = serialize_server_message(message_); });
    return json_;
  }

 private:
  ServerMessage message_;
  mutable std::once_flag encoded_;
  mutable std::string json_;
};
using SharedEvent = std::shared_ptr<const StateEvent>;

}  // namespace vlz::state
