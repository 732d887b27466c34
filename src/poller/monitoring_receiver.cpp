#include "poller/monitoring_receiver.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "log/log.hpp"
#include "poller/datagram_batch.hpp"
#include "protocol/monitoring.hpp"
#include "protocol/sequence.hpp"
#include "wire/event_channel.hpp"
#include "util/cancellable_sleep.hpp"
#include "util/endpoint_text.hpp"

namespace vlz::poller {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network::device_poller";
constexpr std::chrono::milliseconds kErrorPause{500};
// The most datagrams one drain takes before the clients' flush may run: fewer than the event
// channel holds, so that a drain after a stall of the hot thread, with hundreds of datagrams
// waiting in the socket, does not publish more events than the channel holds before the clients
// take them, which would make every client lag.
constexpr std::size_t kMostBetweenFlushes = wire::kEventChannelCapacity / 2;

// What the receive task keeps across datagrams: its counter and its sequence filter. Owned by
// the receive task.
class Intake {
 public:
  Intake(std::shared_ptr<state::AppState> state, const PollerServices& services)
      : state_(std::move(state)), wall_clock_(services.wall_clock), clock_(services.clock) {}

  // One datagram as received: counted, decoded, filtered by sequence number and merged into its
  // device's record.
  void take(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& sender) {
    ++rx_total_;
    const std::string source = sender.address().to_string();
    const auto decoded = protocol::parse_monitoring(datagram);
    if (!decoded) {
      VLZ_TRACE(kTarget, "RX: non-monitoring / malformed packet, ignored", {"src", util::endpoint_text(sender)},
                {"len", datagram.size()}, {"raw_hex", raw_hex_prefix(datagram)});
      return;
    }
    const auto heard = clock_->now();
    const auto standing = protocol::check_source_sequence(sources_, source, decoded->seq, heard);
    if (!standing) return;
    VLZ_TRACE(kTarget, "RX: MONITORING", {"src", util::endpoint_text(sender)}, {"len", datagram.size()},
              {"seq", decoded->seq}, {"rx_total", rx_total_});
    if (!state_->apply_monitoring(source, *decoded, {wall_clock_(), heard}, *standing)) {
      VLZ_DEBUG_PER_SOURCE(source, kTarget, "RX: MONITORING from unknown source IP — no mDNS discovery yet",
                           {"src", util::endpoint_text(sender)});
      return;
    }
    sources_.mark_device(source);
  }

 private:
  std::shared_ptr<state::AppState> state_;
  util::WallClock wall_clock_;
  std::shared_ptr<util::MonotonicClock> clock_;
  std::uint64_t rx_total_ = 0;
  protocol::SourceTable sources_;
};

// A receive error is logged and followed by a pause, and reception goes on.
asio::awaitable<void> pause_after_error(const std::string& error, util::MonotonicClock& clock) {
  VLZ_ERROR(kTarget, "multicast recv_from error", {"error", error});
  co_await clock.sleep_for(kErrorPause);
}

}  // namespace

std::string raw_hex_prefix(std::span<const std::uint8_t> datagram) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t count = std::min<std::size_t>(datagram.size(), 16);
  std::string out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(' ');
    out.push_back(kDigits[datagram[i] >> 4]);
    out.push_back(kDigits[datagram[i] & 0x0f]);
  }
  return out;
}

asio::awaitable<void> run_monitoring_receiver(std::shared_ptr<state::AppState> state,
                                              std::shared_ptr<ReceptionHorizon> reception,
                                              util::CancellationToken cancel, PollerServices services) {
  Intake intake(state, services);
  DatagramBatch batch;
  auto& clock = *services.clock;
  const int fd = reception->fd();
  const auto hot = co_await asio::this_coro::executor;

  // Registered with the hot thread's reactor, the socket would wake the thread for every datagram
  // that arrives, tick or not: the task registers its descriptor, through `idle`, only while it
  // waits for readiness. `idle` is touched only on its own executor; the cancellation may come
  // from any thread.
  const auto idle = std::make_shared<asio::ip::udp::socket>(co_await asio::this_coro::executor);
  const auto stop_receive = cancel.on_cancel([idle] {
    asio::post(idle->get_executor(), [idle] {
      boost::system::error_code ignored;
      idle->cancel(ignored);
    });
  });

  boost::system::error_code ec;
  while (!cancel.is_cancelled()) {
    // Idle, the task waits for the socket to become readable and no timer runs.
    idle->assign(asio::ip::udp::v4(), fd, ec);
    if (!ec) co_await idle->async_wait(asio::ip::udp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
    boost::system::error_code ignored;
    idle->release(ignored);
    if (cancel.is_cancelled()) break;
    if (ec) {
      reception->looked(clock.now());
      co_await pause_after_error(ec.message(), clock);
      continue;
    }
    // A stream is taken a tick at a time: after a drain that found datagrams the task looks again
    // one tick later instead of waking for each, and the clients get that tick's events in one
    // write each. A drain that finds nothing goes back to waiting for readiness.
    while (!cancel.is_cancelled()) {
      std::size_t found = 0;
      reception->drain_begins();
      std::size_t since_flush = 0;
      for (bool more = true; more && !cancel.is_cancelled();) {
        if (since_flush >= kMostBetweenFlushes) {
          // The flush that the events published so far have posted runs before this continues.
          co_await asio::post(hot, asio::use_awaitable);
          since_flush = 0;
        }
        const auto read_at = clock.now();
        const auto taken = batch.receive(fd);
        if (!taken) {
          reception->looked(read_at);
          co_await pause_after_error(taken.error().message(), clock);
          break;
        }
        for (std::size_t i = 0; i < *taken && !cancel.is_cancelled(); ++i) {
          intake.take(batch.datagram(i), batch.sender(i));
        }
        found += *taken;
        since_flush += *taken;
        more = *taken == DatagramBatch::kBatchSize;
        // A short batch emptied the socket when it was read; everything read is handed on now.
        if (!more) reception->looked(read_at);
      }
      if (found == 0) break;
      if (!co_await util::sleep_unless_cancelled(services.clock, kReceptionTick, cancel)) break;
    }
  }
}

}  // namespace vlz::poller
