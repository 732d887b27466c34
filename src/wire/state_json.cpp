/*
 * Writes state values through one json::Writer in fixed member orders, building the larger shapes
 * from the smaller ones: a snapshot writes a device list, which writes each device record, which
 * in turn writes its channel states. The two text functions wrap this for callers that need a
 * finished string, reserving a rough size per device first.
 */
#include "wire/state_json.hpp"

#include "net/interface_record.hpp"
#include "protocol/monitoring.hpp"
#include "protocol/product.hpp"

namespace vlz::wire {

void channel_state_json(json::Writer& w, const state::ChannelState& c) {
  w.begin_object();
  w.member("power", c.incfg.power);
  w.member("phantom", c.incfg.phantom);
  w.member("pad", c.incfg.pad);
  w.member("phase", c.incfg.phase);
  w.member("lfcut", c.incfg.lfcut);
  w.member("bypass", c.incfg.bypass);
  w.member("link_id", c.incfg.link_id);
  w.member("link_offset_pdb", c.link_offset_pdb);
  w.member("pdb", c.pdb);
  w.member("pot_min_pdb", c.pot_min_pdb);
  w.member("pot_max_pdb", c.pot_max_pdb);
  // The meters go through the writer's f32 form instead of member.
  w.key("meter_peak").f32(c.meter_peak);
  w.key("meter_hold").f32(c.meter_hold);
  w.member("overload", c.overload);
  w.end_object();
}

void device_record_json(json::Writer& w, const state::DeviceRecord& d) {
  w.begin_object();
  w.member("address", d.address);
  w.member("port", d.port);
  w.member("instance_name", d.instance_name);
  w.key("device_name").optional_string(d.device_name);
  w.key("model").optional_string(d.model);
  w.key("product_id");
  protocol::product_json(w, d.product_id);
  w.key("firmware_version").optional_string(d.firmware_version);
  w.key("last_seen").time(d.last_seen);
  w.member("online", d.online);
  w.key("monitoring");
  // Missing monitoring and last_seq values are written as an explicit null, so every record has
  // the same members.
  if (d.monitoring) {
    protocol::monitoring_record_json(w, *d.monitoring);
  } else {
    w.null();
  }
  w.key("last_seq");
  if (d.last_seq) {
    w.number(*d.last_seq);
  } else {
    w.null();
  }
  w.member("packets_lost", d.packets_lost);
  w.key("channels").begin_array();
  // Channels are written in their stored order; a channel state carries no index, so its position
  // in this array is all that identifies it.
  for (const auto& c : d.channels) channel_state_json(w, c);
  w.end_array();
  w.end_object();
}

void device_list_json(json::Writer& w, const std::vector<state::DeviceRecord>& devices) {
  w.begin_array();
  for (const auto& d : devices) device_record_json(w, d);
  w.end_array();
}

void snapshot_json(json::Writer& w, const state::StateSnapshot& s) {
  w.begin_object();
  w.key("devices");
  device_list_json(w, s.devices);
  w.key("interfaces");
  net::write_interface_list(w, s.interfaces);
  w.key("active_interface").optional_string(s.active_interface);
  w.end_object();
}

std::string device_list_text(const std::vector<state::DeviceRecord>& devices) {
  std::string out;
  // The 2048 bytes per device are only an estimate for the reservation; a longer record just grows
  // the string.
  out.reserve(64 + devices.size() * 2048);
  json::Writer w(out);
  device_list_json(w, devices);
  return out;
}

std::string snapshot_text(const state::StateSnapshot& snapshot) {
  std::string out;
  out.reserve(256 + snapshot.devices.size() * 2048);
  json::Writer w(out);
  snapshot_json(w, snapshot);
  return out;
}

}  // namespace vlz::wire
