#pragma once
// What one accepted MONITORING datagram writes into its device's record, in place: the last-seen
// time, the online flag, the firmware text, the channel strips and the whole monitoring record.
// The sequence numbers are counted separately (protocol/sequence.hpp). Pure; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/monitoring_record.hpp"
#include "state/channel_state.hpp"
#include "state/device_record.hpp"
#include "util/json_writer.hpp"

namespace vlz::state {

// A link master whose gain a record changed, with its new gain.
struct MasterGain {
  std::size_t channel;
  std::int16_t pdb;
};

// "1.8.0": the three parts in decimal, joined by full stops.
std::string firmware_text(const protocol::Firmware& firmware);

// Writes channel i of the datagram into a strip: the input configuration as sent, the gain with
// bit 0 cleared, the range in 1/256 dB, meters in dB (absent when the device sends -32768). The
// link offset, which devices never report, stays as it was.
void take_channel_values(ChannelState& strip, const protocol::MonitoringRecord& record, std::size_t channel);

// Every member a datagram sets; address, port, names, model, product and sequence fields stay.
// The channel list takes the product's channel count, keeping the link offsets of the channels it
// had. Returns the link masters whose gain the datagram changed, in ascending order.
std::vector<MasterGain> merge_monitoring(DeviceRecord& device, const protocol::MonitoringRecord& record,
                                         json::SysTime now);

}  // namespace vlz::state
