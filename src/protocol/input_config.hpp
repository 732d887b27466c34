#pragma once
// The 16-bit input-configuration word, as MONITORING reports it and the incfg CONTROL packet
// sends it back: bit 0 power, 1 phantom, 2 pad, 3 phase, 4-6 lfcut, 7 bypass, 8-15 link_id.
// A plain value and pure functions; any thread.
#include <cstdint>

namespace vlz::protocol {

// One channel's input-configuration word, split into its fields.
struct InputConfig {
  bool power = false;
  bool phantom = false;
  bool pad = false;
  bool phase = false;
  std::uint8_t lfcut = 0;
  bool bypass = false;
  std::uint8_t link_id = 0;

  bool operator==(const InputConfig&) const = default;
};

constexpr InputConfig input_config_from_word(std::uint16_t word) {
  return InputConfig{
      .power = (word & 0x0001) != 0,
      .phantom = (word & 0x0002) != 0,
      .pad = (word & 0x0004) != 0,
      .phase = (word & 0x0008) != 0,
      .lfcut = static_cast<std::uint8_t>((word >> 4) & 0x07),
      .bypass = (word & 0x0080) != 0,
      .link_id = static_cast<std::uint8_t>(word >> 8),
  };
}

// lfcut keeps only its three low bits.
constexpr std::uint16_t incfg_word(const InputConfig& config) {
  unsigned word = 0;
  word |= config.power ? 0x0001u : 0u;
  word |= config.phantom ? 0x0002u : 0u;
  word |= config.pad ? 0x0004u : 0u;
  word |= config.phase ? 0x0008u : 0u;
  word |= (config.lfcut & 0x07u) << 4;
  word |= config.bypass ? 0x0080u : 0u;
  word |= static_cast<unsigned>(config.link_id) << 8;
  return static_cast<std::uint16_t>(word);
}

}  // namespace vlz::protocol
