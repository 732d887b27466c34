#pragma once
// One discovered device as the registry keeps it. A plain value: every reader gets a deep copy.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/monitoring_record.hpp"
#include "protocol/product.hpp"
#include "state/channel_state.hpp"
#include "util/json_writer.hpp"

namespace vlz::state {

struct DeviceRecord {
  std::string address;  // dotted IPv4 text; the registry key
  std::uint16_t port = 0;
  std::string instance_name;
  std::optional<std::string> device_name;  // the instance label; keys the channel names
  std::optional<std::string> model;
  protocol::Product product_id;
  std::optional<std::string> firmware_version;
  json::SysTime last_seen{};
  bool online = false;
  std::optional<protocol::MonitoringRecord> monitoring;
  std::optional<std::uint16_t> last_seq;
  std::uint64_t packets_lost = 0;
  std::vector<ChannelState> channels;

  bool operator==(const DeviceRecord&) const = default;
};

}  // namespace vlz::state
