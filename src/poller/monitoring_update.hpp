#pragma once
// What one accepted MONITORING datagram writes into a copy of its device's record: the last-seen
// time, the online flag, the firmware text, the channel strips and the whole monitoring record.
// The sequence numbers are counted separately (protocol/sequence.hpp). Pure; any thread.
#include <string>

#include "protocol/monitoring_record.hpp"
#include "state/channel_state.hpp"
#include "state/device_record.hpp"
#include "util/json_writer.hpp"

namespace vlz::poller {

// "1.8.0": the three parts in decimal, joined by full stops.
std::string firmware_text(const protocol::Firmware& firmware);

// Channel i of the datagram as a strip: the input configuration as sent, the gain with bit 0
// cleared, the range in 1/256 dB, meters in dB (absent when the device sends -32768), and no link
// offset (the registry keeps its own).
state::ChannelState channel_from_monitoring(const protocol::MonitoringRecord& record, std::size_t channel);

// Every member a datagram sets; address, port, names, model, product and sequence fields stay.
void apply_monitoring(state::DeviceRecord& device, const protocol::MonitoringRecord& record, json::SysTime now);

}  // namespace vlz::poller
