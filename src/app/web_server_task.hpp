#pragma once
// The task that runs the LAN web server once. Nothing restarts it: after a failure the program
// goes on without it. Runs on the runtime.
#include <cstdint>
#include <functional>
#include <memory>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/result.hpp"

namespace vlz::app {

// Serves on every IPv4 address at `port` and returns only with the error that stopped it.
using ServeWeb = std::function<asio::awaitable<Result<void>>(std::shared_ptr<state::AppState>, std::uint16_t)>;

// Serves on port 8080; logs "Web server fatal error" when the server stops with an error.
asio::awaitable<void> run_web_server(std::shared_ptr<state::AppState> state, ServeWeb serve);

}  // namespace vlz::app
