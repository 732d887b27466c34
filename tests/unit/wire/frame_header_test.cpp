// The header of a server's text frame in every length form.
#include "wire/frame_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vlz::test {
namespace {

// 0x81 opens a final text frame, then an unmasked length: up to 125 in the second byte itself, 126
// followed by 16 bits big-endian, 127 followed by 64 bits, so 126 becomes 0x7e 0x00 0x7e.
TEST(FrameHeader, TakesTheShortestLengthForm) {
  struct Case {
    std::uint64_t payload;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {0, {0x81, 0x00}},
      {125, {0x81, 0x7d}},
      {126, {0x81, 0x7e, 0x00, 0x7e}},
      {65535, {0x81, 0x7e, 0xff, 0xff}},
      {65536, {0x81, 0x7f, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00}},
      {0x0102030405060708, {0x81, 0x7f, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const auto header = wire::text_frame_header(c.payload);
    // Only the first header.size bytes of the fixed array belong to the header.
    EXPECT_EQ(std::vector<std::uint8_t>(header.bytes.begin(), header.bytes.begin() + header.size), c.bytes);
  }
}

}  // namespace
}  // namespace vlz::test
