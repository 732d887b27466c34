#pragma once
// CONTROL packets: five bytes, 0x02, a command code and three argument bytes (zero when the
// command leaves them empty); multi-byte words big-endian. Pure functions; any thread.
#include <array>
#include <cstdint>

#include "protocol/input_config.hpp"

namespace vlz::protocol {

using ControlPacket = std::array<std::uint8_t, 5>;

inline constexpr std::uint8_t kControlCommand = 0x02;

enum class ControlCode : std::uint8_t {
  Incfg = 0x01,
  Pdb = 0x02,
  Pot = 0x03,
  Fs = 0x04,
  Led = 0x05,
  PotLock = 0x06,
  Mref = 0x07,
};

inline constexpr std::uint8_t kMaxLedLevel = 100;
inline constexpr std::uint8_t kMaxMrefIndex = 2;

ControlPacket encode_control_incfg(std::uint8_t channel, std::uint16_t word);
// A gain of 0 goes out as 1 (0x0001); every other value, -32768 (off) included, unchanged.
ControlPacket encode_control_pdb(std::uint8_t channel, std::int16_t gain);
// The smaller limit (as signed) goes first, whatever the argument order.
ControlPacket encode_control_pot(std::uint8_t channel, std::int8_t limit_a, std::int8_t limit_b);
ControlPacket encode_control_fs(std::uint8_t code);
// Levels above 100 go out as 100.
ControlPacket encode_control_led(std::uint8_t level);
ControlPacket encode_control_pot_lock(bool locked);
// Indexes above 2 go out as 2; the level is written unchanged.
ControlPacket encode_control_mref(std::uint8_t index, std::int16_t level);

}  // namespace vlz::protocol
