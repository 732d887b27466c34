#pragma once
// The device registry: the record of every registered device, keyed by its address, with the
// steady time it was last heard and where its CONTROL packets go (the address read once, when the
// device is registered), and the interface generation. Discovery brings devices in and
// takes them out; MONITORING refreshes them in place; edits change them through modify().
//
// Thread-safe. One lock guards the devices and the generation, held for a lookup, a change and
// its copy only, never across an await. Registry events (DeviceOnline, DeviceOffline, and the
// ChannelUpdate of followers that a datagram moved) are published while it is held, so they reach
// clients in the registry's own order: a DeviceOnline can never arrive after the DeviceOffline of
// an interface switch that removed its device. Readers get deep copies; nothing hands out
// references into the registry.
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/control_target.hpp"
#include "protocol/monitoring.hpp"
#include "protocol/sequence.hpp"
#include "state/device_record.hpp"
#include "state/event_sink.hpp"
#include "state/link_groups.hpp"
#include "util/clock.hpp"
#include "util/json_writer.hpp"

namespace vlz::state {

// Where a record handed to upsert() comes from: discovery, browsing on one interface generation.
// Only discovery brings devices in; MONITORING refreshes them through apply_monitoring().
struct UpsertOrigin {
  std::uint64_t generation = 0;

  static UpsertOrigin discovery(std::uint64_t generation) { return {generation}; }
};

// When a datagram was taken in: the wall-clock time that clients see as last_seen, and the steady
// clock's reading by which silence is judged, so that a step of the wall clock neither silences a
// live device nor keeps a dead one alive.
struct HeardAt {
  json::SysTime wall;
  util::MonotonicClock::time_point steady;
};

// A device as the silence watch looks at it.
struct DeviceHearing {
  std::string address;
  std::optional<std::string> device_name;
  bool online = false;
  util::MonotonicClock::time_point last_heard;  // the steady clock's epoch when never heard
};

// The followers that a datagram moved, and where their gains go.
struct FollowerMoves {
  std::vector<LinkMove> moves;  // in ascending master order
  std::optional<net::ControlTarget> target;  // the device's, when it moved any
};

class Registry {
 public:
  explicit Registry(EventSink& events) : events_(events) {}
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Inserts a record that discovery found, or merges it into the stored one, which keeps what
  // only MONITORING supplies. A device found again under its name at another address replaces its
  // old entry, unless only the new address is link-local. Publishes DeviceOnline with the stored
  // record. Records of an earlier interface generation are dropped.
  void upsert(const DeviceRecord& record, UpsertOrigin origin);

  // One accepted MONITORING datagram from `address`: counts its sequence number against the
  // device's numbering by where it stands in its sender's, writes it into the stored record in place, publishes DeviceOnline with the record,
  // then moves the followers of every link master whose gain it changed and publishes their
  // ChannelUpdate, all under one lock. Nothing when no device is registered at that address, else
  // the moves that changed followers.
  std::optional<FollowerMoves> apply_monitoring(const std::string& address,
                                                        const protocol::MonitoringDatagram& datagram, HeardAt heard,
                                                        protocol::Standing standing = {});

  // Removes the device at this address (its DNS-SD service went away) and announces it offline,
  // also when it was already gone.
  void remove(const std::string& address);

  // Empties the registry for an interface switch, announcing each device offline, and starts a
  // new generation. Returns the addresses removed.
  std::vector<std::string> clear();

  std::optional<DeviceRecord> get(const std::string& address) const;
  std::vector<DeviceRecord> list() const;
  // Publishes DeviceList with every record, read and sent under the lock, so that the list stands
  // among the registry's events where it was read: no change that it misses comes before it.
  void publish_list() const;
  std::vector<DeviceHearing> list_hearing() const;
  // Bumped by every interface switch; discovery passes tag their records with it.
  std::uint64_t generation() const;

  // Stores the online flag; announces the record only when the flag changed.
  void set_broadcasting(const std::string& address, bool online);

  // Runs `change` on the stored record and the device's CONTROL target under the lock and returns
  // its result, or for a `change` without one whether the device was there; nothing when no device
  // is registered at that address. `change` must not wait or publish.
  template <class Change>
  auto modify(const std::string& address, Change change) {
    using Changed = decltype(change(std::declval<DeviceRecord&>(), std::declval<const net::ControlTarget&>()));
    std::unique_lock lock(mutex_);
    const auto it = entries_.find(address);
    if constexpr (std::is_void_v<Changed>) {
      if (it == entries_.end()) return false;
      change(it->second.record, it->second.target);
      return true;
    } else {
      if (it == entries_.end()) return std::optional<Changed>();
      return std::optional<Changed>(change(it->second.record, it->second.target));
    }
  }

 private:
  struct Entry {
    DeviceRecord record;
    net::ControlTarget target;
    util::MonotonicClock::time_point last_heard{};
    protocol::DeviceNumbering numbering;
  };

  // Under the lock: a copy of every record.
  std::vector<DeviceRecord> records() const;
  // Steps of upsert(), under the lock.
  std::optional<std::string> other_address_of(const DeviceRecord& record) const;
  void forget_old_address(const std::string& old_address, const DeviceRecord& record);
  // The stored record after the merge or the insert, and whether it was inserted.
  std::pair<const DeviceRecord*, bool> store(const DeviceRecord& record);

  EventSink& events_;

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t generation_ = 0;
};

}  // namespace vlz::state
