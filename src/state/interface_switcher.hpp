#pragma once
// Interface switches as clients and the window ask for them. One switch is under way at a time,
// from its first step until the tasks it restarts are at work again (restart_followers.hpp), and
// the next one begins no sooner than kSwitchSpacing after it: every switch empties each client's
// device list and has every device found and announced again. The requests that come meanwhile are
// merged into that next one, the last name winning (switch_requests.hpp), so a flood of requests
// costs one switch a second however fast it comes. A name the host does not have is refused at
// once, to its own asker, and never displaces a request that waits. Thread-safe; the switches run
// on the runtime.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "state/restart_followers.hpp"
#include "state/switch_requests.hpp"
#include "util/asio.hpp"
#include "util/clock.hpp"
#include "util/result.hpp"

namespace vlz::state {

// The least time from the start of one switch to the start of the next.
inline constexpr std::chrono::seconds kSwitchSpacing{1};
// How long a switch waits at most for the restarted tasks before the next one may begin.
inline constexpr std::chrono::seconds kRestartLimit{2};

class InterfaceSwitcher : public std::enable_shared_from_this<InterfaceSwitcher> {
 public:
  struct Parts {
    asio::any_io_executor runtime;
    // Whether the host has an interface of this name now; the refusal is logged for `sender`.
    std::function<Result<void>(const std::string& name, std::string_view sender)> check;
    // Carries out one switch to its end; the interface generation that it made.
    std::function<Result<std::uint64_t>(const std::string& name, std::string_view sender)> perform;
    std::shared_ptr<RestartFollowers> followers;
    std::shared_ptr<util::MonotonicClock> clock;
  };

  explicit InterfaceSwitcher(Parts parts) : parts_(std::move(parts)) {}

  // `sender` names the client that asks, for the rate limits of the switch's log lines. `answer`
  // runs once: at once for a name the host does not have, otherwise on the runtime once the switch
  // that carries this request has taken effect or failed.
  void request(std::string name, std::string sender, SwitchAnswer answer);

 private:
  asio::awaitable<void> run();

  const Parts parts_;
  std::mutex mutex_;
  SwitchRequests requests_;
  std::optional<util::MonotonicClock::time_point> last_began_;  // of the last switch carried out
};

}  // namespace vlz::state
