/*
 * Builds the error an edit returns for an unregistered address.
 */
#include "state/device_edit.hpp"

namespace vlz::state {

std::string device_not_found(const std::string& address) { return "Device '" + address + "' not found"; }

}  // namespace vlz::state
