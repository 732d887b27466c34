#pragma once
// Which found services a browse follows, and which of them it resolves now. A service is resolved
// once, when it is found (again after it was removed and found anew), and the resolution is freed
// with its answer, so that a network of many services costs the DNS-SD daemon a few lookups at a
// time instead of one lasting resolver each, which its per-client limit soon refuses. At most
// kMaxFollowed services are followed. At most kMaxResolving are resolved at once; of the others,
// the one found last is resolved first, so that a device announced during a burst of thousands of
// services is not queued behind them. When the bound is reached, a service found beyond it takes
// the place of the one that has waited longest for its resolution, which is forgotten (the burst's
// oldest, the least likely to be the device a user just plugged in); it is refused only when none
// waits. The first time the bound stands in the way of a browse is to be said once. A plain value,
// not thread-safe: owned by its browse.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

namespace vlz::discovery {

class FollowedServices {
 public:
  // Far more devices than a studio has; more than the DNS-SD daemon's default cache holds at
  // once, so that in a default set-up the daemon, not this bound, is what a flood meets first.
  static constexpr std::size_t kMaxFollowed = 2048;
  static constexpr std::size_t kMaxResolving = 16;

  enum class Found {
    Followed,  // new: it waits for its resolution, perhaps in the place of a forgotten one
    Known,     // followed already
    Refused,   // the bound is reached and every followed service is resolving or resolved
  };
  struct Finding {
    Found outcome;
    // The bound stood in the way for the first time in this browse: to be said.
    bool first_at_bound = false;
    bool operator==(const Finding&) const = default;
  };

  explicit FollowedServices(std::size_t max_followed = kMaxFollowed, std::size_t max_resolving = kMaxResolving);

  Finding found(const std::string& name);
  // True when the service was followed; it is no longer. False for one never followed or forgotten.
  bool removed(const std::string& name);
  // The next service to resolve, now counted as resolving; nothing while kMaxResolving are under
  // way or none waits.
  std::optional<std::string> next_to_resolve();
  // Its resolution ended, with an answer or without one; it stays followed.
  void resolution_ended(const std::string& name);

  std::size_t followed() const { return state_.size(); }
  std::size_t resolving() const { return resolving_; }

 private:
  enum class State { Waiting, Resolving, Done };

  // Makes room for one more: forgets the service that has waited longest. False when none waits.
  bool forget_oldest_waiting();

  std::size_t max_followed_;
  std::size_t max_resolving_;
  std::unordered_map<std::string, State> state_;
  std::deque<std::string> waiting_;  // the names in State::Waiting, the one found first at the front
  std::size_t resolving_ = 0;
  bool bound_said_ = false;
};

}  // namespace vlz::discovery
