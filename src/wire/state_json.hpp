#pragma once
// JSON text of device records, channel states and snapshots, as every client receives them:
// compact, members in declaration order, absent values as null. Pure; any thread.
#include <string>
#include <vector>

#include "state/channel_state.hpp"
#include "state/device_record.hpp"
#include "state/snapshot.hpp"
#include "util/json_writer.hpp"

namespace vlz::wire {

void channel_state_json(json::Writer& writer, const state::ChannelState& channel);
void device_record_json(json::Writer& writer, const state::DeviceRecord& device);
void device_list_json(json::Writer& writer, const std::vector<state::DeviceRecord>& devices);
void snapshot_json(json::Writer& writer, const state::StateSnapshot& snapshot);

// Convenience for REST and IPC bodies.
std::string device_list_text(const std::vector<state::DeviceRecord>& devices);
std::string snapshot_text(const state::StateSnapshot& snapshot);

}  // namespace vlz::wire
