#pragma once
// The whole state as one value, for clients that ask for everything at once.
#include <optional>
#include <string>
#include <vector>

#include "net/interface_record.hpp"
#include "state/device_record.hpp"

namespace vlz::state {

struct StateSnapshot {
  std::vector<DeviceRecord> devices;
  std::vector<net::InterfaceRecord> interfaces;
  std::optional<std::string> active_interface;
};

}  // namespace vlz::state
