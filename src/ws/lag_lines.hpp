#pragma once
// When a client's lag is written to the log. Its first lag is written at once; later ones at most
// once per 10 s, each line with the number of lags and of skipped messages since the line before,
// so a client that cannot keep up costs a line per 10 s however often it falls behind. What is
// left unwritten when the client goes is written then. Owned by its client's link.
#include <chrono>
#include <cstdint>
#include <optional>

namespace vlz::ws {

inline constexpr std::chrono::seconds kLagLinePeriod{10};

struct LagLine {
  std::uint64_t lags = 0;
  std::uint64_t skipped = 0;
  friend bool operator==(const LagLine&, const LagLine&) = default;
};

class LagLines {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // Counts one lag that skipped `skipped` messages at `now`; the line to write now, if one is due.
  std::optional<LagLine> lagged(std::uint64_t skipped, time_point now);
  // The counts not written yet, if any; they are forgotten.
  std::optional<LagLine> remaining();

 private:
  LagLine pending_;
  std::optional<time_point> last_line_;
};

}  // namespace vlz::ws
