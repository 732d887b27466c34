#pragma once
// DNS-SD texts come from the network: every label, host name and TXT entry of an event is made
// valid UTF-8 (ill-formed sequences replaced by U+FFFD) before anything else reads it. Pure.
#include "discovery/mdns.hpp"

namespace vlz::discovery {

MdnsEvent with_valid_text(MdnsEvent event);

}  // namespace vlz::discovery
