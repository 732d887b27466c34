/*
 * Builds the set-up hook's services from the runtime and the event channel. Long-lived tasks run
 * on the runtime's executor. Interface listing and config loading call the net and config
 * functions, and abandoned save files are cleared before each load. Every task is a lambda over
 * the shared state: the web server and the device poller get the hot executor, and the mDNS
 * browser and advertiser share one mDNS object started here. The interface-return watch gets a
 * callback that restores a named interface.
 */
#include "app/wiring.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "app/restore_interface.hpp"
#include "app/web_server_task.hpp"
#include "config/config_file.hpp"
#include "discovery/avahi_mdns.hpp"
#include "discovery/device_browser.hpp"
#include "discovery/web_advertiser.hpp"
#include "http/embedded_files.hpp"
#include "net/list_interfaces.hpp"
#include "poller/device_poller.hpp"
#include "poller/interface_return.hpp"
#include "ws/ws_service.hpp"

namespace vlz::app {
namespace {

// The web server over the embedded front-end, writing to its WebSocket clients on the hot thread.
ServeWeb serve_embedded_front_end(asio::any_io_executor hot, std::shared_ptr<const wire::EventChannel> events) {
  // Each call of the returned function starts a new WebSocket service and passes its hand-over to
  // the HTTP server for the same state.
  return [hot, events](std::shared_ptr<state::AppState> state, std::uint16_t port) {
    auto hand_over = ws::start_ws_service(state, events, hot);
    return http::serve_web(std::move(state), port, std::move(hand_over));
  };
}

}  // namespace

SetupServices real_setup_services(Runtime& runtime, std::shared_ptr<const wire::EventChannel> events) {
  const asio::any_io_executor hot = runtime.hot_executor();
  // One mDNS stack for the process, shared by the device browser and the advertiser.
  std::shared_ptr<discovery::Mdns> mdns = discovery::start_avahi_mdns();
  return SetupServices{
      .runtime = runtime.executor(),
      .list_interfaces = [] { return net::list_interfaces(); },
      .load_config =
          [] {
            // Temporary files of a process killed in the middle of a save are found here.
            config::remove_abandoned_saves();
            return config::load_config();
          },
      .tasks =
          LongLivedTasks{
              .web_server =
                  [hot, events](std::shared_ptr<state::AppState> state) {
                    return run_web_server(std::move(state), serve_embedded_front_end(hot, events));
                  },
              .mdns_browser =
                  [mdns](std::shared_ptr<state::AppState> state) {
                    return discovery::run_mdns_browser(std::move(state), mdns);
                  },
              .mdns_advertiser =
                  [mdns](std::shared_ptr<state::AppState> state) {
                    return discovery::run_mdns_advertiser(std::move(state), mdns);
                  },
              .device_poller =
                  [hot](std::shared_ptr<state::AppState> state) {
                    // The poller is handed the hot executor, as the WebSocket service is, rather
                    // than the runtime's general executor.
                    return poller::supervise_device_poller(std::move(state), hot);
                  },
              .interface_return_watch =
                  [](std::shared_ptr<state::AppState> state, std::optional<std::string> awaited) {
                    // The restore callback holds its own copy of the state pointer, so the state
                    // stays alive as long as the watch keeps the callback.
                    auto restore = [state](const std::string& name) { restore_saved_interface(*state, name); };
                    return poller::watch_interface_return(std::move(state), std::move(awaited), std::move(restore));
                  },
          },
  };
}

}  // namespace vlz::app
