#include "state/registry.hpp"

#include <algorithm>
#include <mutex>

#include "log/log.hpp"
#include "protocol/product.hpp"
#include "protocol/sequence.hpp"
#include "state/log_target.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

bool is_link_local(std::string_view address) { return address.starts_with("169.254."); }

// Folds a record into the stored entry: the registry owns the link offsets and everything only
// MONITORING supplies, so a DNS-SD refresh never clears them. Returns the masters whose gain the
// record changed, in ascending order.
std::vector<MasterGain> merge_into(DeviceRecord& stored, const DeviceRecord& record) {
  stored.instance_name = record.instance_name;
  stored.product_id = record.product_id;
  stored.last_seen = record.last_seen;
  stored.online = record.online;
  if (record.device_name) stored.device_name = record.device_name;
  if (record.model) stored.model = record.model;
  if (record.firmware_version) stored.firmware_version = record.firmware_version;
  std::vector<MasterGain> masters;
  if (!record.monitoring) return masters;

  stored.monitoring = record.monitoring;
  stored.last_seq = record.last_seq;
  stored.packets_lost = record.packets_lost;
  std::vector<ChannelState> channels = record.channels;
  const auto& former = stored.channels;
  for (std::size_t k = 0; k < channels.size() && k < former.size(); ++k) {
    channels[k].link_offset_pdb = former[k].link_offset_pdb;
  }
  for (std::size_t k = 0; k < channels.size() && k < former.size(); ++k) {
    if (channels[k].pdb != former[k].pdb && is_link_master(channels, k)) masters.push_back({k, channels[k].pdb});
  }
  stored.channels = std::move(channels);
  return masters;
}

void log_updated(const DeviceRecord& device) {
  VLZ_TRACE(kStateTarget, "Device updated", {"address", device.address},
            {"product", protocol::product_debug(device.product_id)}, {"device_name", log::debug(device.device_name)},
            {"firmware", log::debug(device.firmware_version)}, {"seq", log::debug(device.last_seq)},
            {"packets_lost", device.packets_lost});
}

}  // namespace

std::vector<MasterGain> Registry::upsert(DeviceRecord record, UpsertOrigin origin) {
  const std::string& key = record.address;
  std::vector<MasterGain> masters;
  bool inserted = false;
  std::size_t total = 0;
  {
    std::unique_lock lock(mutex_);
    auto existing = devices_.find(key);
    if (origin.kind == UpsertOrigin::Kind::Monitoring && existing == devices_.end()) {
      // The device left the registry (interface switch, DNS-SD removal) after the datagram was
      // read; only discovery brings devices in.
      lock.unlock();
      VLZ_DEBUG(kStateTarget, "Ignoring MONITORING update of a device that is no longer registered", {"address", key});
      return masters;
    }
    if (origin.kind == UpsertOrigin::Kind::Discovery && origin.generation != generation_) {
      lock.unlock();
      VLZ_DEBUG(kStateTarget, "Ignoring discovery from before the interface change", {"address", key});
      return masters;
    }
    std::optional<std::string> replaced;
    if (record.device_name && !devices_.empty()) {
      auto same = std::find_if(devices_.begin(), devices_.end(), [&](const auto& entry) {
        return entry.first != key && entry.second.device_name == record.device_name;
      });
      if (same != devices_.end()) {
        const std::string old_address = same->first;
        if (is_link_local(key) && !is_link_local(old_address)) {
          lock.unlock();
          VLZ_DEBUG(kStateTarget, "Ignoring link-local duplicate, keeping routable address",
                    {"device_name", *record.device_name}, {"kept_address", old_address}, {"ignored_address", key});
          return masters;
        }
        VLZ_INFO(kStateTarget, "Device address changed, removing stale entry", {"device_name", *record.device_name},
                 {"old_address", old_address}, {"new_address", key});
        devices_.erase(same);
        replaced = old_address;
        existing = devices_.find(key);
      }
    }
    const DeviceRecord* stored = nullptr;
    if (existing != devices_.end()) {
      masters = merge_into(existing->second, record);
      stored = &existing->second;
    } else {
      stored = &devices_.emplace(key, record).first->second;
      inserted = true;
      total = devices_.size();
    }
    // Clients see the registry's view: a DNS-SD refresh must not blank a live device, and the
    // stored link offsets are the true ones.
    if (replaced) publish(events_, DeviceOffline{*replaced});
    publish(events_, DeviceOnline{*stored});
  }

  if (inserted) {
    VLZ_INFO(kStateTarget, "Device discovered (new)", {"address", key},
             {"product", protocol::product_debug(record.product_id)}, {"instance", record.instance_name},
             {"device_name", log::debug(record.device_name)}, {"total_devices", total});
  } else {
    log_updated(record);
  }
  return masters;
}

std::optional<std::vector<MasterGain>> Registry::apply_monitoring(const std::string& address,
                                                                  const protocol::MonitoringDatagram& datagram,
                                                                  json::SysTime now) {
  std::vector<MasterGain> masters;
  SharedEvent online;
  {
    std::unique_lock lock(mutex_);
    const auto it = devices_.find(address);
    if (it == devices_.end()) return std::nullopt;
    DeviceRecord& device = it->second;
    protocol::classify_device_sequence(device.last_seq, device.packets_lost, datagram.seq);
    masters = merge_monitoring(device, datagram.record, now);
    online = publish(events_, DeviceOnline{device});
  }
  log_updated(std::get<DeviceOnline>(online->message()).device);
  return masters;
}

void Registry::remove(const std::string& address) {
  std::optional<DeviceRecord> removed;
  std::size_t remaining = 0;
  {
    std::unique_lock lock(mutex_);
    if (auto it = devices_.find(address); it != devices_.end()) {
      removed = std::move(it->second);
      devices_.erase(it);
    }
    remaining = devices_.size();
    publish(events_, DeviceOffline{address});
  }
  if (!removed) {
    VLZ_DEBUG(kStateTarget, "Tried to remove unknown device (already gone)", {"address", address});
    return;
  }
  // 2025-03-01 10:15:30.250 UTC
  std::string last_seen;
  json::append_rfc3339(last_seen, removed->last_seen, json::Fraction::Shortest);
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
  removed.reserve(devices_.size());
  for (const auto& [address, record] : devices_) removed.push_back(address);
  devices_.clear();
  ++generation_;
  for (const auto& address : removed) publish(events_, DeviceOffline{address});
  return removed;
}

std::optional<DeviceRecord> Registry::get(const std::string& address) const {
  std::shared_lock lock(mutex_);
  const auto it = devices_.find(address);
  if (it == devices_.end()) return std::nullopt;
  return it->second;
}

std::vector<DeviceRecord> Registry::list() const {
  std::vector<DeviceRecord> out;
  std::shared_lock lock(mutex_);
  out.reserve(devices_.size());
  for (const auto& [address, record] : devices_) out.push_back(record);
  return out;
}

std::uint64_t Registry::generation() const {
  std::shared_lock lock(mutex_);
  return generation_;
}

void Registry::set_broadcasting(const std::string& address, bool online) {
  {
    std::unique_lock lock(mutex_);
    const auto it = devices_.find(address);
    if (it == devices_.end() || it->second.online == online) return;
    it->second.online = online;
    publish(events_, DeviceOnline{it->second});
  }
  VLZ_DEBUG(kStateTarget, "Monitoring state changed", {"address", address}, {"broadcasting", online});
}

}  // namespace vlz::state
