/*
 * Builds the two-, four- or ten-byte header that goes before an unmasked, final text frame,
 * choosing the length form from the size of the payload.
 */
#include "wire/frame_header.hpp"

namespace vlz::wire {

FrameHeader text_frame_header(std::uint64_t payload_size) {
  constexpr std::uint8_t kFinalText = 0x81;
  FrameHeader header;
  header.bytes[0] = kFinalText;
  if (payload_size < 126) {
    header.bytes[1] = static_cast<std::uint8_t>(payload_size);
    header.size = 2;
  } else if (payload_size <= 0xffff) {
    header.bytes[1] = 126;
    // Example: a payload of 300 bytes gives 81 7E 01 2C, a four-byte header.
    header.bytes[2] = static_cast<std::uint8_t>(payload_size >> 8);
    header.bytes[3] = static_cast<std::uint8_t>(payload_size);
    header.size = 4;
  } else {
    header.bytes[1] = 127;
    // The most significant byte comes first: i = 0 takes bits 56 to 63.
    for (std::size_t i = 0; i < 8; ++i) header.bytes[2 + i] = static_cast<std::uint8_t>(payload_size >> (56 - 8 * i));
    header.size = 10;
  }
  return header;
}

}  // namespace vlz::wire
