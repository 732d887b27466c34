/*
 * Merges switch requests into one waiting batch, and tracks through add and next whether a switch
 * is under way.
 */
#include "state/switch_requests.hpp"

#include <utility>

namespace vlz::state {

bool SwitchRequests::add(std::string name, std::string sender, SwitchAnswer answer) {
  if (!waiting_) waiting_.emplace();
  waiting_->name = std::move(name);
  waiting_->sender = std::move(sender);
  waiting_->answers.push_back(std::move(answer));
  // Only the first add after an idle spell returns true.
  return !std::exchange(under_way_, true);
}

std::optional<SwitchBatch> SwitchRequests::next() {
  // A batch being taken means a switch runs, so adds meanwhile only merge.
  under_way_ = waiting_.has_value();
  return std::exchange(waiting_, std::nullopt);
}

}  // namespace vlz::state
