#pragma once
// The program's mDNS stack: the system's avahi-daemon, reached over D-Bus. One per process,
// shared by the device browser and the web service advertiser. Thread-safe.
#include <memory>

#include "discovery/mdns.hpp"

namespace vlz::discovery {

// Never fails and never waits for the daemon: without one it logs a single clear error, and
// discovery and the announcement start by themselves once the daemon appears.
std::shared_ptr<Mdns> start_avahi_mdns();

}  // namespace vlz::discovery
