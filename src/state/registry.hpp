#pragma once
// The device registry: the record of every registered device, keyed by its address, and the
// interface generation. Discovery brings devices in and takes them out; MONITORING refreshes them
// in place; edits change them through modify().
//
// Thread-safe. One lock guards the devices and the generation, held for a lookup, a change and
// its copy only, never across an await. Registry events (DeviceOnline, DeviceOffline) are
// published while it is held, so they reach clients in the registry's own order: a DeviceOnline
// can never arrive after the DeviceOffline of an interface switch that removed its device.
// Readers get deep copies; nothing hands out references into the registry.
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "protocol/monitoring.hpp"
#include "state/device_record.hpp"
#include "state/event_channel.hpp"
#include "state/monitoring_merge.hpp"
#include "util/json_writer.hpp"

namespace vlz::state {

// Where a record handed to upsert() comes from. Only discovery may insert a device, and only for
// the interface generation it browsed on; MONITORING refreshes registered devices only.
struct UpsertOrigin {
  enum class Kind { Discovery, Monitoring };
  Kind kind;
  std::uint64_t generation = 0;

  static UpsertOrigin discovery(std::uint64_t generation) { return {Kind::Discovery, generation}; }
  static UpsertOrigin monitoring() { return {Kind::Monitoring, 0}; }
};

class Registry {
 public:
  explicit Registry(EventChannel& events) : events_(events) {}
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Inserts the record or merges it into the stored one: the registry owns the link offsets and
  // everything only MONITORING supplies, so a DNS-SD refresh never clears them. A device found
  // again under its name at another address replaces its old entry, unless only the new address
  // is link-local. Publishes DeviceOnline with the stored record. Returns the link masters whose
  // gain the record changed.
  std::vector<MasterGain> upsert(DeviceRecord record, UpsertOrigin origin);

  // One accepted MONITORING datagram from `address`: counts its sequence number against the
  // device's, writes it into the stored record in place and publishes DeviceOnline with the
  // record, all under one lock. Nothing when no device is registered at that address, else the
  // link masters whose gain the datagram changed.
  std::optional<std::vector<MasterGain>> apply_monitoring(const std::string& address,
                                                          const protocol::MonitoringDatagram& datagram,
                                                          json::SysTime now);

  // Removes the device at this address (its DNS-SD service went away) and announces it offline,
  // also when it was already gone.
  void remove(const std::string& address);

  // Empties the registry for an interface switch, announcing each device offline, and starts a
  // new generation. Returns the addresses removed.
  std::vector<std::string> clear();

  std::optional<DeviceRecord> get(const std::string& address) const;
  std::vector<DeviceRecord> list() const;
  // Bumped by every interface switch; discovery passes tag their records with it.
  std::uint64_t generation() const;

  // Stores the online flag; announces the record only when the flag changed.
  void set_broadcasting(const std::string& address, bool online);

  // Runs `change` on the stored record under the lock and returns its result, or for a `change`
  // without one whether the device was there; nothing when no device is registered at that
  // address. `change` must not wait or publish.
  template <class Change>
  auto modify(const std::string& address, Change change) {
    using Changed = decltype(change(std::declval<DeviceRecord&>()));
    std::unique_lock lock(mutex_);
    const auto it = devices_.find(address);
    if constexpr (std::is_void_v<Changed>) {
      if (it == devices_.end()) return false;
      change(it->second);
      return true;
    } else {
      if (it == devices_.end()) return std::optional<Changed>();
      return std::optional<Changed>(change(it->second));
    }
  }

 private:
  EventChannel& events_;

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, DeviceRecord> devices_;
  std::uint64_t generation_ = 0;
};

}  // namespace vlz::state
