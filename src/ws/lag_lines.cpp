/*
 * Every lag adds to the pending counts, which are released and cleared when no line was written
 * yet or a period has passed since the last one.
 */
#include "ws/lag_lines.hpp"

namespace vlz::ws {

std::optional<LagLine> LagLines::lagged(std::uint64_t skipped, time_point now) {
  ++pending_.lags;
  pending_.skipped += skipped;
  if (last_line_ && now - *last_line_ < kLagLinePeriod) return std::nullopt;
  last_line_ = now;
  return remaining();
}

std::optional<LagLine> LagLines::remaining() {
  if (pending_.lags == 0) return std::nullopt;
  const LagLine line = pending_;
  pending_ = {};
  return line;
}

}  // namespace vlz::ws
