#pragma once
// The five commands that the window's page may call, run against the shared state. Each call is
// independent; run them on the asynchronous runtime, never on the main thread (switching the
// interface writes the configuration file, opening a URL launches a process). Thread-safe.
#include <functional>
#include <memory>
#include <string>

#include "desktop/external_url.hpp"
#include "desktop/ipc_call.hpp"
#include "state/app_state.hpp"
#include "util/result.hpp"

namespace vlz::desktop {

struct IpcServices {
  std::shared_ptr<state::AppState> state;
  UrlOpener open_url;
};

// The command's success value as compact JSON text ("null" for the two that act) or its error
// text: the switch's own failure, or the URL refusal or the opener's error. Called once.
using IpcDone = std::function<void(Result<std::string>)>;

// Runs the command and hands its outcome to `done`: at once, but for set_interface, whose outcome
// comes on the runtime once the switch that carried it has taken effect.
void run_ipc_command(const IpcCommand& command, const IpcServices& services, IpcDone done);

}  // namespace vlz::desktop
