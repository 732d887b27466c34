#pragma once
// The log target of the WebSocket side of the web service. Compile-time constant.
#include <string_view>

namespace vlz::ws {

inline constexpr std::string_view kWsTarget = "vl_zaderivezu::web";

}  // namespace vlz::ws
