#pragma once
// The state events and snapshots that every WebSocket client receives. Each message owns copies
// of everything it carries. Plain values; any thread.
#include <atomic>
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

// A published event, shared by every client. Its JSON text is encoded once, by the first client link
// that writes it (on the hot thread), so an event that no client receives costs no encoding.
// Thread-safe.
class StateEvent {
 public:
  explicit StateEvent(ServerMessage message) : message_(std::move(message)) {}

  const ServerMessage& message() const { return message_; }
  const std::string& json() const {
    if (!encoded_.load(std::memory_order_acquire)) encode();
    return json_;
  }

 private:
  // Not std::call_once: glibc's wakes waiters with a system call on every first call, which costs
  // as much as a quarter of the encoding on the MONITORING path; an uncontended mutex makes none.
  void encode() const {
    std::lock_guard lock(encoding_);
    if (encoded_.load(std::memory_order_relaxed)) return;
    json_ = serialize_server_message(message_);
    encoded_.store(true, std::memory_order_release);
  }

  ServerMessage message_;
  mutable std::mutex encoding_;
  mutable std::atomic<bool> encoded_{false};
  mutable std::string json_;  // written once, under encoding_, before encoded_ is set
};
using SharedEvent = std::shared_ptr<const StateEvent>;

}  // namespace vlz::state
