#pragma once
// The bodies of the program's long-lived tasks, as the set-up hook starts them. Plain values;
// built on the main thread, each body then runs on the runtime.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "state/app_state.hpp"
#include "util/asio.hpp"

namespace vlz::app {

// A task body gets a state handle of its own and runs for the life of the process.
using TaskBody = std::function<asio::awaitable<void>(std::shared_ptr<state::AppState>)>;
// The interface watch also gets the saved interface that start-up could not restore, if any.
using InterfaceWatchBody =
    std::function<asio::awaitable<void>(std::shared_ptr<state::AppState>, std::optional<std::string> awaited)>;

// A body left empty is not started.
struct LongLivedTasks {
  TaskBody web_server;
  TaskBody mdns_browser;
  TaskBody mdns_advertiser;
  TaskBody device_poller;
  InterfaceWatchBody interface_return_watch;
};

}  // namespace vlz::app
