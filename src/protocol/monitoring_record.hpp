#pragma once
// The decoded MONITORING datagram: everything a device says about itself, kept exactly as sent
// (raw 1/256 dB words, -32768 included; no range checks). A plain value, copied whole.
// Thread-safe as any value: copies are independent.
#include <array>
#include <cstdint>

#include "protocol/input_config.hpp"

namespace vlz::protocol {

inline constexpr std::size_t kChannelCount = 8;
inline constexpr std::size_t kMeterReferenceCount = 3;

struct InputStatus {
  std::array<bool, kChannelCount> overload{};
  std::array<bool, kChannelCount> adc_select{};

  bool operator==(const InputStatus&) const = default;
};

// A channel's gain range in whole dB, stored as sent even when min_db > max_db.
struct PotRange {
  std::int8_t min_db = 0;
  std::int8_t max_db = 0;

  bool operator==(const PotRange&) const = default;
};

struct Firmware {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint8_t patch = 0;

  bool operator==(const Firmware&) const = default;
};

// Members in the order of their JSON keys.
struct MonitoringRecord {
  std::array<InputConfig, kChannelCount> incfg{};
  InputStatus insta{};
  std::array<std::uint16_t, kChannelCount> pr{};
  std::array<std::int16_t, kChannelCount> pdb{};
  std::array<std::int16_t, kChannelCount> mp{};
  std::array<std::int16_t, kChannelCount> mh{};
  std::array<PotRange, kChannelCount> pot{};
  std::array<std::int16_t, kMeterReferenceCount> mref{};
  std::uint8_t fs = 0;
  std::uint8_t wch = 0;
  std::uint8_t led = 0;
  Firmware firmware{};
  std::uint16_t err = 0;
  bool pot_lock = false;

  bool operator==(const MonitoringRecord&) const = default;
};

}  // namespace vlz::protocol
