#include "state/interface_list_changes.hpp"

#include <algorithm>
#include <utility>

namespace vlz::state {

std::optional<std::vector<net::InterfaceRecord>> InterfaceListChanges::changed(std::vector<net::InterfaceRecord> now) {
  // The host gives its interfaces in no set order: only what they are counts.
  auto sorted = now;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::lock_guard lock(mutex_);
  const bool first = !last_.has_value();
  if (!first && *last_ == sorted) return std::nullopt;
  last_ = std::move(sorted);
  if (first) return std::nullopt;
  return now;
}

}  // namespace vlz::state
