#pragma once
// The window icon as straight-alpha RGBA pixels, decoded from the front-end's favicon PNG.
// Pure; any thread (no display needed).
#include <cstdint>
#include <span>
#include <vector>

#include "util/result.hpp"

namespace vlz::desktop {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, rows top to bottom, no padding

  bool operator==(const WindowIcon&) const = default;
};

// Fails with the decoder's message when the bytes are not a PNG image.
Result<WindowIcon> decode_window_icon(std::span<const std::uint8_t> png);

}  // namespace vlz::desktop
