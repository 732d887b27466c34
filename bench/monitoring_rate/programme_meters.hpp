#pragma once
// Meter readings that move as a channel of programme material does, one step per datagram: the
// peak wanders a few dB per step around a loudness of its own, jumps up on a transient now and
// then and falls towards silence in a rest; the hold follows the highest peak, stays there for a
// second and then falls back. Values in 1/256 dB, as a MONITORING datagram carries them.
// Owned by the thread that sends for its device.
#include <algorithm>
#include <cstdint>
#include <random>

namespace vlz::bench {

class ProgrammeMeter {
 public:
  explicit ProgrammeMeter(std::uint32_t seed)
      : random_(seed + 1), loudness_(uniform(-30.0, -12.0)), peak_(loudness_), hold_(peak_) {}

  // One datagram's step at 50 datagrams per second.
  void step() {
    if (rest_left_ > 0) {
      --rest_left_;
      peak_ = std::max(kSilence, peak_ - uniform(2.0, 5.0));
    } else if (chance(kRestChance)) {
      rest_left_ = static_cast<int>(uniform(25.0, 100.0));
    } else if (chance(kTransientChance)) {
      peak_ = std::min(kCeiling, peak_ + uniform(6.0, 14.0));
    } else {
      // A few dB either way, drawn back towards the channel's loudness.
      peak_ = std::clamp(peak_ + uniform(-4.0, 4.0) + 0.15 * (loudness_ - peak_), kSilence, kCeiling);
    }
    if (peak_ >= hold_) {
      hold_ = peak_;
      held_ = 0;
    } else if (++held_ > kHoldSteps) {
      hold_ = std::max(peak_, hold_ - 1.5);
    }
  }

  std::int16_t peak() const { return in_datagram_units(peak_); }
  std::int16_t hold() const { return in_datagram_units(hold_); }

 private:
  static constexpr double kSilence = -70.0;
  static constexpr double kCeiling = -0.5;
  static constexpr double kRestChance = 0.004;       // a rest about every 5 s
  static constexpr double kTransientChance = 0.03;   // a transient every 0.7 s or so
  static constexpr int kHoldSteps = 50;              // one second

  static std::int16_t in_datagram_units(double db) { return static_cast<std::int16_t>(db * 256.0); }
  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }

  std::minstd_rand random_;
  double loudness_;
  double peak_;
  double hold_;
  int held_ = 0;
  int rest_left_ = 0;
};

}  // namespace vlz::bench
