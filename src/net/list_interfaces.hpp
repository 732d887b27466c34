#pragma once
// The host's network interfaces that a user can select: every interface that holds an IPv4
// address outside 127.0.0.0/8, up or down, each with whether its link is up now. Thread-safe: each
// call asks the host afresh and shares nothing.
#include <vector>

#include "net/interface_record.hpp"

namespace vlz::net {

// Blocks only as long as the host takes to answer. Never fails: when the host's interfaces
// cannot be enumerated it logs the failure and returns an empty list.
std::vector<InterfaceRecord> list_interfaces();

}  // namespace vlz::net
