#pragma once
// The start-up switch to the interface saved in the configuration. Blocks the calling thread for
// the switch (an interface enumeration); the configuration it saves is written by the coalesced
// saves, on their own thread. Any thread.
#include <string>

#include "state/app_state.hpp"

namespace vlz::app {

// Switches to `name` like a client would and logs the outcome; a failure leaves no interface set.
void restore_saved_interface(state::AppState& state, const std::string& name);

}  // namespace vlz::app
