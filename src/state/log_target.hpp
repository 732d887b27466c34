#pragma once
// The log target of every event the device state writes.
#include <string_view>

namespace vlz::state {

inline constexpr std::string_view kStateTarget = "vl_zaderivezu::state";

}  // namespace vlz::state
