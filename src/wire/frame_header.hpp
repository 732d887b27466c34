#pragma once
// The header of a WebSocket text frame from the server (RFC 6455, section 5.2): final, not masked,
// the payload length in the shortest of its three forms. Pure; any thread.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vlz::wire {

struct FrameHeader {
  std::array<std::uint8_t, 10> bytes{};
  std::size_t size = 0;
};

FrameHeader text_frame_header(std::uint64_t payload_size);

}  // namespace vlz::wire
