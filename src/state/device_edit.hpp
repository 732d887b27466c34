#pragma once
// What the edits of clients work on, and the lookup every edit of a device starts with. The parts
// are references into the AppState, which outlives every edit. Any thread.
#include <string>
#include <utility>

#include "net/control_target.hpp"
#include "state/control_out.hpp"
#include "state/device_record.hpp"
#include "state/event_sink.hpp"
#include "state/registry.hpp"
#include "util/result.hpp"

namespace vlz::state {

struct EditParts {
  Registry& registry;
  ControlOut& control;
  EventSink& events;
};

// The error for the user: Device '10.0.0.9' not found.
std::string device_not_found(const std::string& address);

// Where an edit's packet goes, and whether it may go: only to a device that has sent MONITORING.
struct PacketWay {
  net::ControlTarget target;
  bool heard = false;
};

// Runs `change`, which returns a Result, on the device registered at `address` and its CONTROL
// target under the registry's lock, and returns its result; the error of device_not_found, with
// nothing changed, when no device is registered there.
template <class Change>
auto edit_device(Registry& registry, const std::string& address, Change change)
    -> decltype(change(std::declval<DeviceRecord&>(), std::declval<const net::ControlTarget&>())) {
  auto edited = registry.modify(address, std::move(change));
  if (!edited) return fail(device_not_found(address));
  return std::move(*edited);
}

}  // namespace vlz::state
