/*
 * Encoders for CONTROL packets. Every encoder builds its five bytes through packet(), which puts
 * the command byte and the code first. Commands that carry a 16-bit value go through
 * packet_with_word, which splits it big-endian into the last two bytes. The clamps on argument
 * ranges are applied here before encoding.
 */
#include "protocol/control.hpp"

#include <algorithm>

namespace vlz::protocol {
namespace {

constexpr ControlPacket packet(ControlCode code, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return {kControlCommand, static_cast<std::uint8_t>(code), a, b, c};
}

constexpr ControlPacket packet_with_word(ControlCode code, std::uint8_t a, std::uint16_t word) {
  // High byte first: 0x1234 becomes 0x12, 0x34. A gain of -256 (-1 dB) becomes 0xFF00, so 0xFF,
  // 0x00.
  return packet(code, a, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xff));
}

}  // namespace

ControlPacket encode_control_incfg(std::uint8_t channel, std::uint16_t word) {
  return packet_with_word(ControlCode::Incfg, channel, word);
}

ControlPacket encode_control_pdb(std::uint8_t channel, std::int16_t gain) {
  // A gain word of 0 is never sent: 0 dB goes out as 1/256 dB, which no one can hear apart.
  auto word = static_cast<std::uint16_t>(gain);
  if (word == 0) word = 1;
  return packet_with_word(ControlCode::Pdb, channel, word);
}

ControlPacket encode_control_pot(std::uint8_t channel, std::int8_t limit_a, std::int8_t limit_b) {
  // The comparison is signed, so -10 and 5 send -10 first, as byte 0xF6, then 0x05.
  const auto [low, high] = std::minmax(limit_a, limit_b);
  return packet(ControlCode::Pot, channel, static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high));
}

ControlPacket encode_control_fs(std::uint8_t code) { return packet(ControlCode::Fs, code, 0, 0); }

ControlPacket encode_control_led(std::uint8_t level) {
  return packet(ControlCode::Led, std::min(level, kMaxLedLevel), 0, 0);
}

ControlPacket encode_control_pot_lock(bool locked) { return packet(ControlCode::PotLock, locked ? 1 : 0, 0, 0); }

ControlPacket encode_control_mref(std::uint8_t index, std::int16_t level) {
  // A negative level is sent in two's complement: -512 becomes 0xFE00, so 0xFE, 0x00.
  return packet_with_word(ControlCode::Mref, std::min(index, kMaxMrefIndex), static_cast<std::uint16_t>(level));
}

}  // namespace vlz::protocol
