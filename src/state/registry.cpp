#include <algorithm>

#include "log/log.hpp"
#include "protocol/product.hpp"
#include "state/app_state.hpp"
#include "state/rules.hpp"

namespace vlz::state {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::state";

bool is_link_local(std::string_view address) { return address.starts_with("169.254."); }

struct MasterGain {
  std::size_t channel;
  std::int16_t pdb;
};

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

}  // namespace

asio::awaitable<void> AppState::upsert_device(DeviceRecord record, UpsertOrigin origin) {
  const std::string key = record.address;
  std::optional<std::string> replaced;
  std::vector<MasterGain> masters;
  bool inserted = false;
  std::size_t total = 0;
  {
    std::unique_lock lock(devices_mutex_);
    auto existing = devices_.find(key);
    if (origin.kind == UpsertOrigin::Kind::Monitoring && existing == devices_.end()) {
      // The device left the registry (interface switch, DNS-SD removal) after the datagram was
      // read; only discovery brings devices in.
      lock.unlock();
      VLZ_DEBUG(kTarget, "Ignoring MONITORING update of a device that is no longer registered", {"address", key});
      co_return;
    }
    if (origin.kind == UpsertOrigin::Kind::Discovery && origin.generation != interface_generation_) {
      lock.unlock();
      VLZ_DEBUG(kTarget, "Ignoring discovery from before the interface change", {"address", key});
      co_return;
    }
    if (record.device_name && !devices_.empty()) {
      auto same = std::find_if(devices_.begin(), devices_.end(), [&](const auto& entry) {
        return entry.first != key && entry.second.device_name == record.device_name;
      });
      if (same != devices_.end()) {
        const std::string old_address = same->first;
        if (is_link_local(key) && !is_link_local(old_address)) {
          lock.unlock();
          VLZ_DEBUG(kTarget, "Ignoring link-local duplicate, keeping routable address",
                    {"device_name", *record.device_name}, {"kept_address", old_address}, {"ignored_address", key});
          co_return;
        }
        VLZ_INFO(kTarget, "Device address changed, removing stale entry", {"device_name", *record.device_name},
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
    // Published under the lock, so clients see the registry's changes in the registry's order: a
    // DeviceOnline can never arrive after the DeviceOffline of an interface switch that removed it.
    // Clients see the registry's view: a DNS-SD refresh must not blank a live device, and the
    // stored link offsets are the true ones.
    if (replaced) publish(DeviceOffline{*replaced});
    publish(DeviceOnline{*stored});
  }

  const auto product = protocol::product_debug(record.product_id);
  if (inserted) {
    VLZ_INFO(kTarget, "Device discovered (new)", {"address", key}, {"product", product},
             {"instance", record.instance_name}, {"device_name", log::debug(record.device_name)},
             {"total_devices", total});
  } else {
    VLZ_TRACE(kTarget, "Device updated", {"address", key}, {"product", product},
              {"device_name", log::debug(record.device_name)}, {"firmware", log::debug(record.firmware_version)},
              {"seq", log::debug(record.last_seq)},
              {"packets_lost", record.packets_lost});
  }
  for (const auto& m : masters) co_await propagate_link_gain(key, m.channel, m.pdb);
}

void AppState::remove_device(const std::string& address) {
  std::optional<DeviceRecord> removed;
  {
    std::unique_lock lock(devices_mutex_);
    if (auto it = devices_.find(address); it != devices_.end()) {
      removed = std::move(it->second);
      devices_.erase(it);
    }
    publish(DeviceOffline{address});
  }
  if (removed) {
    std::size_t remaining = 0;
    {
      std::shared_lock lock(devices_mutex_);
      remaining = devices_.size();
    }
    // 2025-03-01 10:15:30.250 UTC
    std::string last_seen;
    json::append_rfc3339(last_seen, removed->last_seen, json::Fraction::Shortest);
    last_seen[last_seen.find('T')] = ' ';
    last_seen.back() = ' ';
    last_seen += "UTC";
    VLZ_WARN(kTarget, "Device removed (offline)", {"address", address},
             {"product", protocol::product_debug(removed->product_id)},
             {"device_name", log::debug(removed->device_name)}, {"last_seen", last_seen},
             {"remaining_devices", remaining});
  } else {
    VLZ_DEBUG(kTarget, "Tried to remove unknown device (already gone)", {"address", address});
  }
}

std::optional<DeviceRecord> AppState::get_device(const std::string& address) const {
  std::shared_lock lock(devices_mutex_);
  auto it = devices_.find(address);
  if (it == devices_.end()) return std::nullopt;
  return it->second;
}

void AppState::set_broadcasting(const std::string& address, bool online) {
  {
    std::unique_lock lock(devices_mutex_);
    auto it = devices_.find(address);
    if (it == devices_.end() || it->second.online == online) return;
    it->second.online = online;
    publish(DeviceOnline{it->second});
  }
  VLZ_DEBUG(kTarget, "Monitoring state changed", {"address", address}, {"broadcasting", online});
}

}  // namespace vlz::state
