/*
 * Turns a state change into its wire text by writing the change's type name, looked up in
 * kTypeNames by variant index, followed by a payload that one visitor lambda per alternative
 * writes. kTypeNames must follow the alternative order of StateChange, and the static_assert
 * checks this only by count.
 */
#include "wire/server_message.hpp"

#include <string>
#include <variant>

#include "net/interface_record.hpp"
#include "wire/state_json.hpp"

namespace vlz::wire {
namespace {

// The common overload-set helper that lets std::visit take one lambda per alternative; if an
// alternative has no lambda, the code fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

void payload_json(json::Writer& w, const state::StateChange& message) {
  std::visit(
      Overloaded{
          [&](const state::DeviceOnline& m) { device_record_json(w, m.device); },
          [&](const state::DeviceOffline& m) { w.begin_object().member("address", m.address).end_object(); },
          [&](const state::InterfaceChanged& m) { net::write_interface_record(w, m.iface); },
          [&](const state::DeviceList& m) { device_list_json(w, m.devices); },
          [&](const state::InterfaceList& m) { net::write_interface_list(w, m.interfaces); },
          [&](const state::ChannelUpdate& m) {
            w.begin_object().member("address", m.address).member("channel", m.channel).key("state");
            channel_state_json(w, m.state);
            w.end_object();
          },
          [&](const state::ChannelNameUpdate& m) {
            w.begin_object().member("device_name", m.device_name).member("channel", m.channel);
            w.key("name").optional_string(m.name);
            w.end_object();
          },
          [&](const state::ChannelNamesSnapshot& m) {
            w.begin_object();
            // A nested object in which each device name keys an object that maps channel numbers
            // to names; the channel numbers are written as decimal strings, because JSON keys must
            // be strings.
            for (const auto& [device, channels] : m.names) {
              w.key(device).begin_object();
              for (const auto& [channel, name] : channels) w.member(std::to_string(channel), name);
              w.end_object();
            }
            w.end_object();
          },
          [&](const state::FsUpdate& m) { w.begin_object().member("address", m.address).member("fs", m.fs).end_object(); },
          [&](const state::LedUpdate& m) { w.begin_object().member("address", m.address).member("led", m.led).end_object(); },
          [&](const state::PotLockUpdate& m) {
            w.begin_object().member("address", m.address).member("locked", m.locked).end_object();
          },
          [&](const state::MrefUpdate& m) {
            w.begin_object().member("address", m.address).member("index", m.index).member("value", m.value);
            w.end_object();
          },
      },
      message);
}

constexpr const char* kTypeNames[] = {
    "DeviceOnline",      "DeviceOffline",       "InterfaceChanged",     "DeviceList",
    "InterfaceList",     "ChannelUpdate",       "ChannelNameUpdate",    "ChannelNamesSnapshot",
    "FsUpdate",          "LedUpdate",           "PotLockUpdate",        "MrefUpdate",
};
// Catches a change in the number of alternatives, but not a reordering.
static_assert(std::size(kTypeNames) == std::variant_size_v<state::StateChange>);

}  // namespace

std::string serialize_server_message(const state::StateChange& message) {
  std::string out;
  // DeviceOnline carries a whole device record, so it gets a larger starting buffer. The sizes
  // only affect the reservation; they do not limit the output.
  out.reserve(std::holds_alternative<state::DeviceOnline>(message) ? 2048 : 128);
  json::Writer w(out);
  w.begin_object().member("type", kTypeNames[message.index()]).key("payload");
  payload_json(w, message);
  w.end_object();
  return out;
}

}  // namespace vlz::wire
