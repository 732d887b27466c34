#include "ws/write_budget.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vlz::ws {

WriteBudget::WriteBudget(std::size_t unsent_bound)
    : bound_(unsent_bound == 0 ? kMostOffer : std::min(unsent_bound, kMostOffer)) {}

void WriteBudget::refused() {
  if (!backed_up_) window_.reset();
  backed_up_ = true;
  offered_all_ = false;
}

void WriteBudget::measure_rate(const SendQueue& queue, std::chrono::steady_clock::time_point now) {
  if (!window_ || queue.acknowledged < window_->acknowledged) {
    window_ = Mark{now, queue.acknowledged};
    return;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - window_->at);
  if (elapsed < kRateWindow) return;
  rate_ = (queue.acknowledged - window_->acknowledged) * 1'000'000 / static_cast<std::uint64_t>(elapsed.count());
  window_ = Mark{now, queue.acknowledged};
}

std::size_t WriteBudget::most_held(const SendQueue& queue) const {
  constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;
  const auto held_for =
      static_cast<std::uint64_t>((queue.least_round_trip + std::chrono::microseconds(kMostQueueing)).count());
  // A rate no link reaches (over 4 TB/s) cannot overflow the product: no limit then.
  if (!rate_ || *rate_ > (std::uint64_t{1} << 42)) return std::numeric_limits<std::size_t>::max();
  return std::max<std::size_t>(bound_, *rate_ * held_for / kMicrosecondsPerSecond);
}

WriteBudget::Offer WriteBudget::next(const SendQueue& queue, std::chrono::steady_clock::time_point now) {
  if (!backed_up_) return whole();
  measure_rate(queue, now);
  const std::size_t held = queue.unsent + queue.in_flight;
  const std::size_t most = most_held(queue);
  const bool caught_up = queue.unsent == 0 && offered_all_ && held <= most;
  offered_all_ = false;
  if (caught_up) {
    backed_up_ = false;
    return whole();
  }
  if (2 * queue.unsent >= bound_) return {0, true};
  if (held >= most) {
    // Most rounds down to the unsent bound or more, so here the kernel has sent data that
    // acknowledgements will take, at the rate measured; a peer that took nothing over the last
    // window is looked at again after the longest wait.
    const std::uint64_t excess = held - most + 1;
    const std::chrono::microseconds wait(*rate_ == 0 ? std::chrono::microseconds(kLongestAcknowledgementWait).count()
                                                     : (excess * 1'000'000 + *rate_ - 1) / *rate_);
    return {0, false,
            std::clamp<std::chrono::microseconds>(wait, kShortestAcknowledgementWait, kLongestAcknowledgementWait)};
  }
  return {std::min(bound_ - queue.unsent, most - held), false};
}

}  // namespace vlz::ws
