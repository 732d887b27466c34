#include "ws/write_budget.hpp"

#include <algorithm>

namespace vlz::ws {

WriteBudget::WriteBudget(std::size_t unsent_bound)
    : bound_(unsent_bound == 0 ? kMostOffer : std::min(unsent_bound, kMostOffer)) {}

WriteBudget::Offer WriteBudget::next(std::size_t unsent) {
  if (!backed_up_) return {kMostOffer, false};
  const bool caught_up = unsent == 0 && offered_all_;
  offered_all_ = false;
  if (caught_up) {
    backed_up_ = false;
    return {kMostOffer, false};
  }
  if (2 * unsent >= bound_) return {0, true};
  return {bound_ - unsent, false};
}

}  // namespace vlz::ws
