#pragma once
// One channel strip of a device. A plain value; copies are independent.
#include <cstdint>
#include <optional>

#include "protocol/input_config.hpp"

namespace vlz::state {

// Gains, limits and offsets are 1/256 dB; -32768 means off (minus infinity) or absent.
inline constexpr std::int16_t kGainOff = -32768;

struct ChannelState {
  // What the input-configuration word carries: power, phantom, pad, phase, lfcut, bypass and
  // link_id, the index of the channel whose gain this one follows (its own index when it follows
  // nobody). lfcut is kept whole; only its three low bits reach the wire.
  protocol::InputConfig incfg;
  // Offset to the master's gain; kept by this program only, devices never report it.
  std::int16_t link_offset_pdb = 0;
  std::int16_t pdb = 0;
  std::int16_t pot_min_pdb = 0;
  std::int16_t pot_max_pdb = 0;
  std::optional<float> meter_peak;  // dB
  std::optional<float> meter_hold;  // dB
  bool overload = false;

  bool operator==(const ChannelState&) const = default;
};

}  // namespace vlz::state
