#pragma once
// The bytes of the front-end's favicon-32.png, embedded when the program is built. Any thread.
#include <cstdint>
#include <span>

namespace vlz::desktop {

std::span<const std::uint8_t> favicon_png();

}  // namespace vlz::desktop
