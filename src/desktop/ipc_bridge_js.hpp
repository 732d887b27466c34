#pragma once
// The text of ipc_bridge.js, the window's command bridge script, embedded when the program is
// built. Any thread.
#include <cstdint>
#include <span>

namespace vlz::desktop {

std::span<const std::uint8_t> ipc_bridge_js();

}  // namespace vlz::desktop
