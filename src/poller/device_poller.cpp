#include "poller/device_poller.hpp"

#include <optional>
#include <string>

#include "log/log.hpp"
#include "poller/generation_end.hpp"
#include "poller/monitoring_receiver.hpp"
#include "poller/monitoring_watch.hpp"
#include "poller/reception_horizon.hpp"
#include "util/joinable_task.hpp"
#include "util/notify.hpp"

namespace vlz::poller {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network::device_poller";

std::optional<asio::ip::address_v4> interface_ipv4(const state::AppState& state, const std::string& name) {
  for (const auto& record : state.list_interfaces()) {
    if (record.name != name) continue;
    if (!record.ip) return std::nullopt;
    boost::system::error_code ec;
    const auto address = asio::ip::make_address_v4(*record.ip, ec);
    if (ec) return std::nullopt;
    return address;
  }
  return std::nullopt;
}

}  // namespace

asio::awaitable<Result<void>> run_device_poller(std::shared_ptr<state::AppState> state, PollerServices services,
                                                state::RestartFollowers::Follower& follower) {
  // Subscribed before the interface is read: a switch between the two still ends this run. The
  // generation is read first, so a switch in between is never reported as followed.
  auto restarts = state->restarts().subscribe();
  const auto generation = state->interface_generation();
  const auto name = state->get_active_interface();
  if (!name) {
    VLZ_DEBUG(kTarget, "Device poller: no interface selected, waiting for restart signal…");
    follower.started(generation);
    co_await restarts.recv();
    co_return Result<void>{};
  }
  const auto ip = interface_ipv4(*state, *name);
  if (!ip) {
    VLZ_ERROR(kTarget, "Cannot resolve interface to IPv4 address — interface disappeared?", {"interface", *name});
    follower.started(generation);
    co_return fail("No IPv4 for interface '" + *name + "'");
  }

  const auto executor = co_await asio::this_coro::executor;
  const auto rebuild = std::make_shared<util::Notify>();
  std::optional<util::MonotonicClock::time_point> last_rebuild;
  for (;;) {
    // The socket and its receive task share the reception executor: the receiver's cancel is
    // posted there.
    auto built = services.open_rx_socket(services.reception(), *name, *ip);
    if (!built) {
      follower.started(generation);
      co_return fail(built.error());
    }
    // Reception registers the descriptor with its reactor only while it waits for readiness; the
    // watch may look whether datagrams wait on it.
    auto socket = std::move(built).value();
    const auto reception_executor = socket.get_executor();
    boost::system::error_code released;
    auto reception = std::make_shared<ReceptionHorizon>(socket.release(released));
    if (released) {
      follower.started(generation);
      co_return fail(released.message());
    }

    util::CancellationToken cancel;
    auto receiver =
        util::JoinableTask::spawn(reception_executor, run_monitoring_receiver(state, reception, cancel, services));
    auto watch = util::JoinableTask::spawn(executor, run_monitoring_watch(state, cancel, rebuild, services, reception));
    follower.started(generation);

    const auto end = co_await wait_for_generation_end(restarts, *rebuild, *services.clock, last_rebuild);
    if (end == GenerationEnd::Restart) {
      VLZ_INFO(kTarget, "Device poller received restart signal, shutting down RX socket", {"interface", *name});
    } else {
      VLZ_WARN(kTarget, "RX socket suspected wedged — rebuilding (devices preserved)", {"interface", *name});
    }

    cancel.cancel();
    if (const auto error = co_await receiver.join()) {
      VLZ_ERROR(kTarget, "recv task did not shut down cleanly", {"error", *error});
    }
    if (const auto error = co_await watch.join()) {
      VLZ_ERROR(kTarget, "watch task did not shut down cleanly", {"error", *error});
    }
    // With both tasks ended, this closes the socket.
    reception.reset();
    co_await services.clock->sleep_for(kGenerationPause);

    if (end == GenerationEnd::Restart) co_return Result<void>{};
    last_rebuild = services.clock->now();
  }
}

asio::awaitable<void> supervise_device_poller(std::shared_ptr<state::AppState> state, PollerServices services) {
  auto follower = state->restart_followers().join();
  for (;;) {
    auto restarts = state->restarts().subscribe();
    const auto result = co_await run_device_poller(state, services, follower);
    if (!result) VLZ_ERROR(kTarget, "Device poller error", {"error", result.error()});
    // The signal that ended the run is already waiting here; after a failed run this waits for the
    // next interface change.
    co_await restarts.recv();
    VLZ_INFO(kTarget, "Device poller restarting (interface change)");
  }
}

asio::awaitable<void> supervise_device_poller(std::shared_ptr<state::AppState> state, asio::any_io_executor hot) {
  co_await supervise_device_poller(std::move(state), real_poller_services(std::move(hot)));
}

}  // namespace vlz::poller
