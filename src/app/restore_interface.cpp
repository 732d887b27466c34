/*
 * Asks the state to switch to the saved name, passing "start-up" as the second argument, then logs
 * INFO on success or a WARN carrying the switch error on failure.
 */
#include "app/restore_interface.hpp"

#include "log/log.hpp"

namespace vlz::app {

void restore_saved_interface(state::AppState& state, const std::string& name) {
  if (auto switched = state.switch_interface(name, "start-up")) {
    VLZ_INFO("vl_zaderivezu", "Restored saved interface", {"interface", name});
  } else {
    VLZ_WARN("vl_zaderivezu", "Failed to restore saved interface \u2014 leaving unset", {"interface", name},
             {"error", switched.error()});
  }
}

}  // namespace vlz::app
