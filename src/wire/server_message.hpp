#pragma once
// The text of a state change as every client receives it: the compact JSON
// {"type":"<change>","payload":...}. Pure; any thread.
#include <string>

#include "state/state_change.hpp"

namespace vlz::wire {

std::string serialize_server_message(const state::StateChange& change);

}  // namespace vlz::wire
