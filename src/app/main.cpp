// Entry point of vl-zaderivezu: prepares the process, starts logging, builds
// the shared state and the desktop application, and hands the main thread to
// the window's event loop until the window is closed or SIGTERM or SIGINT
// comes; then writes the settings that are still unsaved and ends the process.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/context_thread.hpp"
#include "app/final_save.hpp"
#include "app/process_exit.hpp"
#include "app/process_setup.hpp"
#include "app/runtime.hpp"
#include "app/setup_hook.hpp"
#include "app/wiring.hpp"
#include "desktop/app_identity.hpp"
#include "desktop/desktop_app.hpp"
#include "desktop/gio_url_opener.hpp"
#include "log/log.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "wire/event_channel.hpp"

int main() {
  using namespace vlz;
  app::prepare_process();

  auto logging = log::init_logging();
  if (!logging)
    app::exit_after_startup_failure(logging.error(), nullptr);
  auto log_guard = std::move(logging->guard);
  VLZ_INFO("vl_zaderivezu", "Starting VL Zaderivezu",
           {"version", desktop::kAppIdentity.product_version},
           {"log_dir", logging->log_dir.string()});

  // The runtime comes before the state, whose CONTROL output runs on it; its
  // threads wait until the hook starts the first task. The program never ends
  // them, so it lives in this frame, which the process leaves only through
  // exit_process.
  app::Runtime runtime;
  // What the state publishes, on its way to every WebSocket client.
  auto events = std::make_shared<wire::EventChannel>();
  auto state = state::AppState::create(
      state::real_services(runtime.executor(), runtime.blocking_executor()),
      events);
  // For the last write of the settings, as the program ends.
  const std::shared_ptr<state::AppState> settings = state;

  // The window's commands run on the runtime too.
  desktop::WindowServices window_services{
      .ipc = {.state = state, .open_url = desktop::gio_url_opener()},
      .run_task =
          [&runtime](std::function<void()> job) {
            asio::post(runtime.executor(), std::move(job));
          },
  };
  auto setup_hook = [&runtime, events, state = std::move(state)]() mutable {
    app::setup_app(app::real_setup_services(runtime, events), std::move(state));
  };

  auto context = app::build_context_on_own_thread();
  if (!context)
    app::exit_after_startup_failure(context.error(), std::move(log_guard));

  auto desktop_app = desktop::DesktopApp::build(
      std::move(context).value(), std::move(setup_hook),
      std::move(window_services),
      [settings] { app::write_unsaved_settings(*settings); });
  if (!desktop_app) {
    app::exit_after_startup_failure(
        "error while running " +
            std::string(desktop::kAppIdentity.product_name) + ": " +
            desktop_app.error(),
        std::move(log_guard));
  }
  app::exit_process((*desktop_app)->run());
}
