#pragma once
// Decoding of MONITORING datagrams and the JSON text of the decoded record.
// Pure functions; any thread, concurrently.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/monitoring_record.hpp"
#include "util/json_writer.hpp"

namespace vlz::protocol {

// Bytes 0..114 are mandatory; byte 115 (pot lock) is optional; anything after it is ignored.
inline constexpr std::size_t kMonitoringMinLength = 115;
inline constexpr std::uint8_t kMonitoringCommand = 0x03;

struct MonitoringDatagram {
  std::uint16_t seq = 0;
  MonitoringRecord record;
};

// nullopt when the datagram is too short or does not start with the MONITORING command byte;
// both cases are logged at TRACE under vl_zaderivezu::protocol::packet.
std::optional<MonitoringDatagram> parse_monitoring(std::span<const std::uint8_t> datagram);

// Writes the record as one compact JSON object, members in declaration order.
void monitoring_record_json(json::Writer& writer, const MonitoringRecord& record);

}  // namespace vlz::protocol
