/*
 * Keeps every device entry in one map under a shared mutex, with exclusive locking for changes and
 * shared locking for reads. upsert() admits discovery records of the current generation and
 * settles a device that reappears under its name at another address. apply_monitoring() counts
 * each datagram, merges it in place and carries link-master gain changes to followers. remove()
 * and clear() drop entries, and clear() also advances the generation that stale discovery is
 * checked against. Logging that follows a change reads values copied out, so it runs after the
 * lock is released.
 */
#include "state/registry.hpp"

#include <algorithm>
#include <mutex>

#include "log/log.hpp"
#include "protocol/product.hpp"
#include "protocol/sequence.hpp"
#include "state/log_target.hpp"
#include "state/monitoring_merge.hpp"

namespace vlz::state {
namespace {

bool is_link_local(std::string_view address) { return address.starts_with("169.254."); }

// A refresh from discovery takes the identity the service announces; everything only MONITORING
// supplies (the monitoring record, the sequence statistics, the channels with their link offsets)
// stays, so a DNS-SD refresh never blanks a live device.
void merge_discovery(DeviceRecord& stored, const DeviceRecord& record) {
  // Instance name, product, last-seen time and online flag always take the discovery values.
  stored.instance_name = record.instance_name;
  stored.product_id = record.product_id;
  stored.last_seen = record.last_seen;
  stored.online = record.online;
  // Optional identity fields are overwritten only when the discovery record carries them, so a
  // refresh without a device name keeps the stored one.
  if (record.device_name) stored.device_name = record.device_name;
  if (record.model) stored.model = record.model;
  if (record.firmware_version) stored.firmware_version = record.firmware_version;
}

// Shared by discovery and MONITORING. For upsert it is given the incoming discovery record rather
// than the merged one, so its sequence fields are the incoming record's.
void log_updated(const DeviceRecord& device) {
  VLZ_TRACE(kStateTarget, "Device updated", {"address", device.address},
            {"product", protocol::product_debug(device.product_id)}, {"device_name", log::debug(device.device_name)},
            {"firmware", log::debug(device.firmware_version)}, {"seq", log::debug(device.last_seq)},
            {"packets_lost", device.packets_lost});
}

}  // namespace

// A record without a device name never matches. With several matching entries, the first in the
// unordered map's iteration order is returned.
std::optional<std::string> Registry::other_address_of(const DeviceRecord& record) const {
  if (!record.device_name) return std::nullopt;
  const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
    return entry.first != record.address && entry.second.record.device_name == record.device_name;
  });
  if (same == entries_.end()) return std::nullopt;
  return same->first;
}

// Called under the exclusive lock. The record must carry a device name because the log
// dereferences it; other_address_of() only finds an old address when it does.
void Registry::forget_old_address(const std::string& old_address, const DeviceRecord& record) {
  VLZ_INFO(kStateTarget, "Device address changed, removing stale entry", {"device_name", *record.device_name},
           {"old_address", old_address}, {"new_address", record.address});
  entries_.erase(old_address);
}

// Under the exclusive lock. An existing entry is merged in place and reported as not inserted. A
// new entry gets a ControlTarget built from its address here.
std::pair<const DeviceRecord*, bool> Registry::store(const DeviceRecord& record) {
  if (const auto it = entries_.find(record.address); it != entries_.end()) {
    merge_discovery(it->second.record, record);
    return {&it->second.record, false};
  }
  const auto [it, inserted] =
      entries_.emplace(record.address, Entry{.record = record, .target = net::ControlTarget(record.address)});
  return {&it->second.record, inserted};
}

void Registry::upsert(const DeviceRecord& record, UpsertOrigin origin) {
  const std::string& key = record.address;
  bool inserted = false;
  std::size_t total = 0;
  {
    std::unique_lock lock(mutex_);
    // A record tagged with an older generation was browsed before clear(); storing it would bring
    // back a device from the previous interface.
    if (origin.generation != generation_) {
      lock.unlock();
      VLZ_DEBUG(kStateTarget, "Ignoring discovery from before the interface change", {"address", key});
      return;
    }
    const auto old_address = other_address_of(record);
    // A device seen at both a routable and a link-local address keeps the routable one. In every
    // other pairing, for example routable replacing link-local, the old entry is erased before the
    // new record is stored.
    if (old_address && is_link_local(key) && !is_link_local(*old_address)) {
      lock.unlock();
      VLZ_DEBUG(kStateTarget, "Ignoring link-local duplicate, keeping routable address",
                {"device_name", *record.device_name}, {"kept_address", *old_address}, {"ignored_address", key});
      return;
    }
    if (old_address) forget_old_address(*old_address, record);
    const auto [stored, was_inserted] = store(record);
    inserted = was_inserted;
    total = entries_.size();
    // The old address goes offline before the device is announced online at its new one.
    if (old_address) events_.publish(DeviceOffline{*old_address});
    // Clients see the registry's view: a DNS-SD refresh must not blank a live device, and the
    // stored link offsets are the true ones.
    events_.publish(DeviceOnline{*stored});
  }

  // `inserted` and `total` were copied under the lock, so this logging needs no registry state.
  if (inserted) {
    // Every interface switch has every device discovered anew, and a client can switch once a
    // second: held to a rate per device.
    VLZ_INFO_PER_SOURCE(key, kStateTarget, "Device discovered (new)", {"address", key},
                        {"product", protocol::product_debug(record.product_id)}, {"instance", record.instance_name},
                        {"device_name", log::debug(record.device_name)}, {"total_devices", total});
  } else {
    log_updated(record);
  }
}

std::optional<FollowerMoves> Registry::apply_monitoring(const std::string& address,
                                                       const protocol::MonitoringDatagram& datagram, HeardAt heard,
                                                       protocol::Standing standing) {
  FollowerMoves moved;
  std::shared_ptr<const StateChange> online;
  {
    std::unique_lock lock(mutex_);
    const auto it = entries_.find(address);
    // Datagrams from unregistered addresses are dropped; only discovery registers a device.
    if (it == entries_.end()) return std::nullopt;
    Entry& entry = it->second;
    DeviceRecord& device = entry.record;
    // Counts against last_seq before merge_monitoring runs; the merge leaves the sequence fields
    // alone.
    protocol::classify_device_sequence(entry.numbering, device.last_seq, device.packets_lost, datagram.seq, standing);
    const auto masters = merge_monitoring(device, datagram.record, heard.wall);
    // Silence is judged by the steady reading, while the record's last_seen gets the wall time.
    entry.last_heard = heard.steady;
    // The published event is kept so that the log after unlock reads its copy rather than the live
    // record.
    online = events_.publish(DeviceOnline{device});
    // The followers move with the datagram that moved their master, and clients learn it right
    // after the datagram itself.
    for (const auto& master : masters) {
      // The masters come in ascending channel order, so the moves do too. A move with no followers
      // is skipped and publishes nothing.
      auto move = move_followers(device.channels, master.channel, master.pdb);
      if (move.followers.empty()) continue;
      for (const auto& follower : move.followers) {
        events_.publish(ChannelUpdate{address, follower.channel, follower.state});
      }
      moved.moves.push_back(std::move(move));
    }
    // The target stays empty unless some follower moved.
    if (!moved.moves.empty()) moved.target = entry.target;
  }
  log_updated(std::get<DeviceOnline>(*online).device);
  // An empty FollowerMoves, as opposed to nullopt, means the device was known but no follower
  // changed.
  return moved;
}

void Registry::remove(const std::string& address) {
  std::optional<DeviceRecord> removed;
  std::size_t remaining = 0;
  {
    std::unique_lock lock(mutex_);
    if (auto it = entries_.find(address); it != entries_.end()) {
      // The record is moved out before the erase so that the log below can still report its
      // product, name and last_seen.
      removed = std::move(it->second.record);
      entries_.erase(it);
    }
    remaining = entries_.size();
    events_.publish(DeviceOffline{address});
  }
  if (!removed) {
    VLZ_DEBUG(kStateTarget, "Tried to remove unknown device (already gone)", {"address", address});
    return;
  }
  // 2025-03-01 10:15:30.250 UTC
  std::string last_seen;
  json::append_rfc3339(last_seen, removed->last_seen, json::Fraction::Shortest);
  // Reshapes the RFC 3339 text for the log: the 'T' separator becomes a space, and the final
  // character becomes a space ahead of the appended "UTC".
  last_seen[last_seen.find('T')] = ' ';
  last_seen.back() = ' ';
  last_seen += "UTC";
  VLZ_WARN(kStateTarget, "Device removed (offline)", {"address", address},
           {"product", protocol::product_debug(removed->product_id)}, {"device_name", log::debug(removed->device_name)},
           {"last_seen", last_seen}, {"remaining_devices", remaining});
}

std::vector<std::string> Registry::clear() {
  std::vector<std::string> removed;
  std::unique_lock lock(mutex_);
  removed.reserve(entries_.size());
  for (const auto& [address, entry] : entries_) removed.push_back(address);
  entries_.clear();
  // Advancing the generation under the same lock as the erase makes any discovery record tagged
  // before this call fail upsert()'s generation check.
  ++generation_;
  // Offline events follow the map's iteration order, which is also the order of the returned
  // addresses.
  for (const auto& address : removed) events_.publish(DeviceOffline{address});
  return removed;
}

std::optional<DeviceRecord> Registry::get(const std::string& address) const {
  std::shared_lock lock(mutex_);
  const auto it = entries_.find(address);
  if (it == entries_.end()) return std::nullopt;
  return it->second.record;
}

// Takes no lock of its own; list() and publish_list() call it while holding mutex_.
std::vector<DeviceRecord> Registry::records() const {
  std::vector<DeviceRecord> out;
  out.reserve(entries_.size());
  for (const auto& [address, entry] : entries_) out.push_back(entry.record);
  return out;
}

std::vector<DeviceRecord> Registry::list() const {
  std::shared_lock lock(mutex_);
  return records();
}

void Registry::publish_list() const {
  std::shared_lock lock(mutex_);
  events_.publish(DeviceList{records()});
}

std::vector<DeviceHearing> Registry::list_hearing() const {
  std::vector<DeviceHearing> out;
  std::shared_lock lock(mutex_);
  out.reserve(entries_.size());
  for (const auto& [address, entry] : entries_) {
    out.push_back({address, entry.record.device_name, entry.record.online, entry.last_heard});
  }
  return out;
}

std::uint64_t Registry::generation() const {
  std::shared_lock lock(mutex_);
  return generation_;
}

void Registry::set_broadcasting(const std::string& address, bool online) {
  {
    std::unique_lock lock(mutex_);
    const auto it = entries_.find(address);
    // An unknown address or an unchanged flag returns without publishing or logging.
    if (it == entries_.end() || it->second.record.online == online) return;
    it->second.record.online = online;
    events_.publish(DeviceOnline{it->second.record});
  }
  VLZ_DEBUG(kStateTarget, "Monitoring state changed", {"address", address}, {"broadcasting", online});
}

}  // namespace vlz::state
