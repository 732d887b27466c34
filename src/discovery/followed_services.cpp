/*
 * Tracks each followed name's state in one map, and keeps the waiting names in a deque in the
 * order they were found. found appends new names to the back, and next_to_resolve takes names from
 * the back, newest first. forget_oldest_waiting drops names from the front. resolving_ counts the
 * Resolving entries, so the resolution limit holds without a scan.
 */
#include "discovery/followed_services.hpp"

#include <algorithm>
#include <utility>

namespace vlz::discovery {

FollowedServices::FollowedServices(std::size_t max_followed, std::size_t max_resolving)
    : max_followed_(max_followed), max_resolving_(max_resolving) {}

FollowedServices::Finding FollowedServices::found(const std::string& name) {
  if (state_.contains(name)) return {Found::Known};
  Finding finding{Found::Followed};
  if (state_.size() >= max_followed_) {
    // std::exchange returns the old flag and sets it, so only the first call that meets the bound
    // reports it, even if that call is then refused.
    finding.first_at_bound = !std::exchange(bound_said_, true);
    if (!forget_oldest_waiting()) {
      finding.outcome = Found::Refused;
      return finding;
    }
  }
  state_.emplace(name, State::Waiting);
  waiting_.push_back(name);
  return finding;
}

bool FollowedServices::forget_oldest_waiting() {
  if (waiting_.empty()) return false;
  state_.erase(waiting_.front());
  waiting_.pop_front();
  return true;
}

bool FollowedServices::removed(const std::string& name) {
  const auto it = state_.find(name);
  if (it == state_.end()) return false;
  if (it->second == State::Resolving) --resolving_;
  // A Waiting name also sits in the deque, so it is erased there too; the search is linear in the
  // number waiting.
  if (it->second == State::Waiting) waiting_.erase(std::find(waiting_.begin(), waiting_.end(), name));
  state_.erase(it);
  return true;
}

std::optional<std::string> FollowedServices::next_to_resolve() {
  if (resolving_ >= max_resolving_ || waiting_.empty()) return std::nullopt;
  std::string name = std::move(waiting_.back());
  waiting_.pop_back();
  state_[name] = State::Resolving;
  ++resolving_;
  return name;
}

void FollowedServices::resolution_ended(const std::string& name) {
  const auto it = state_.find(name);
  // Forgotten, unknown or non-resolving names are ignored, so a late or repeated end cannot lower
  // resolving_ twice.
  if (it == state_.end() || it->second != State::Resolving) return;
  it->second = State::Done;
  --resolving_;
}

}  // namespace vlz::discovery
