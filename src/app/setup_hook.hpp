#pragma once
// The set-up hook: run once on the main thread when the desktop application starts. It starts the
// long-lived tasks, logs the host's interfaces, loads the configuration into the state, restores
// the saved interface (the main thread waits for it) and logs that the program is ready.
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "app/long_lived_tasks.hpp"
#include "config/app_config.hpp"
#include "net/interface_record.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"

namespace vlz::app {

struct SetupServices {
  asio::any_io_executor runtime;  // where the long-lived tasks run, detached
  std::function<std::vector<net::InterfaceRecord>()> list_interfaces;
  std::function<config::AppConfig()> load_config;
  LongLivedTasks tasks;
};

// Never fails: every problem is logged and set-up goes on.
void setup_app(const SetupServices& services, std::shared_ptr<state::AppState> state);

}  // namespace vlz::app
