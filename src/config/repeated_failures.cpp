/*
 * Counts every failure but reports a cause only when it differs from the last one reported. A
 * success clears both and returns the count.
 */
#include "config/repeated_failures.hpp"

#include <utility>

namespace vlz::config {

bool RepeatedFailures::failed(std::string cause) {
  ++failures_;
  if (said_ == cause) return false;
  said_ = std::move(cause);
  return true;
}

std::uint64_t RepeatedFailures::succeeded() {
  said_.reset();
  return std::exchange(failures_, 0);
}

}  // namespace vlz::config
