#pragma once
// One channel strip of a device. A plain value; copies are independent.
#include <cstdint>
#include <optional>

#include "protocol/monitoring_record.hpp"

namespace vlz::state {

// Gains, limits and offsets are 1/256 dB; -32768 means off (minus infinity) or absent.
inline constexpr std::int16_t kGainOff = -32768;

struct ChannelState {
  bool power = false;
  bool phantom = false;
  bool pad = false;
  bool phase = false;
  std::uint8_t lfcut = 0;
  bool bypass = false;
  // Index of the channel whose gain this one follows; its own index when it follows nobody.
  std::uint8_t link_id = 0;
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

// The seven fields that the input-configuration word carries.
inline protocol::InputConfig input_config(const ChannelState& c) {
  return {.power = c.power,
          .phantom = c.phantom,
          .pad = c.pad,
          .phase = c.phase,
          .lfcut = c.lfcut,
          .bypass = c.bypass,
          .link_id = c.link_id};
}

}  // namespace vlz::state
