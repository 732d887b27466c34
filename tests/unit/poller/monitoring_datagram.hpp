/*
 * Builds a 116-byte datagram whose unfilled bytes stay zero.
 */
#pragma once
// MONITORING datagrams built from field values, byte for byte as a device sends them.
#include <array>
#include <cstdint>
#include <vector>

namespace vlz::test {

struct MonitoringFields {
  std::uint16_t seq = 1;
  std::array<std::uint16_t, 8> incfg{};
  std::uint16_t insta = 0;
  std::array<std::int16_t, 8> pdb{};
  std::array<std::int16_t, 8> mp{};
  std::array<std::int16_t, 8> mh{};
  std::array<std::int8_t, 8> pot_min{};
  std::array<std::int8_t, 8> pot_max{};
  std::array<std::uint8_t, 3> firmware{1, 8, 0};
};

inline std::vector<std::uint8_t> monitoring_datagram(const MonitoringFields& f) {
  std::vector<std::uint8_t> bytes(116, 0);
  // Each 16-bit word is written big-endian: 0x0301 becomes 03 01.
  const auto put16 = [&](std::size_t offset, std::uint16_t word) {
    bytes[offset] = static_cast<std::uint8_t>(word >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(word & 0xff);
  };
  // Byte 0 is the packet type; seq takes bytes 1–2.
  bytes[0] = 0x03;
  put16(1, f.seq);
  for (std::size_t i = 0; i < 8; ++i) {
    put16(3 + 2 * i, f.incfg[i]);
    // Signed values keep their two's-complement bits: -4608 is written as ee 00.
    put16(37 + 2 * i, static_cast<std::uint16_t>(f.pdb[i]));
    put16(53 + 2 * i, static_cast<std::uint16_t>(f.mp[i]));
    put16(69 + 2 * i, static_cast<std::uint16_t>(f.mh[i]));
    // pot_min and pot_max alternate from byte 85, one byte each per channel.
    bytes[85 + 2 * i] = static_cast<std::uint8_t>(f.pot_min[i]);
    bytes[86 + 2 * i] = static_cast<std::uint8_t>(f.pot_max[i]);
  }
  // insta sits at bytes 19–20, right after the eight incfg words at 3–18.
  put16(19, f.insta);
  bytes[110] = f.firmware[0];
  bytes[111] = f.firmware[1];
  bytes[112] = f.firmware[2];
  return bytes;
}

}  // namespace vlz::test
