#include "poller/monitoring_receiver.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "log/log.hpp"
#include "protocol/monitoring.hpp"
#include "protocol/sequence.hpp"
#include "util/endpoint_text.hpp"

namespace vlz::poller {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network::device_poller";
constexpr std::chrono::milliseconds kErrorPause{500};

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
                                              std::shared_ptr<asio::ip::udp::socket> socket,
                                              util::CancellationToken cancel, PollerServices services) {
  std::vector<std::uint8_t> buffer(kReceiveBufferSize);
  std::uint64_t rx_total = 0;
  protocol::SourceTable sources;

  // The socket is touched only on its own executor; the cancellation may come from any thread.
  const auto stop_receive = cancel.on_cancel([socket] {
    asio::post(socket->get_executor(), [socket] {
      boost::system::error_code ignored;
      socket->cancel(ignored);
    });
  });

  while (!cancel.is_cancelled()) {
    asio::ip::udp::endpoint sender;
    boost::system::error_code ec;
    const std::size_t length = co_await socket->async_receive_from(asio::buffer(buffer), sender,
                                                                   asio::redirect_error(asio::use_awaitable, ec));
    if (cancel.is_cancelled()) break;
    if (ec) {
      VLZ_ERROR(kTarget, "multicast recv_from error", {"error", ec.message()});
      co_await services.clock->sleep_for(kErrorPause);
      continue;
    }
    ++rx_total;

    const std::span<const std::uint8_t> datagram(buffer.data(), length);
    const std::string source = sender.address().to_string();
    const auto decoded = protocol::parse_monitoring(datagram);
    if (!decoded) {
      VLZ_TRACE(kTarget, "RX: non-monitoring / malformed packet, ignored", {"src", util::endpoint_text(sender)},
                {"len", length}, {"raw_hex", raw_hex_prefix(datagram)});
      continue;
    }
    if (protocol::check_source_sequence(sources, source, decoded->seq) == protocol::SourceDecision::Drop) continue;
    VLZ_TRACE(kTarget, "RX: MONITORING", {"src", util::endpoint_text(sender)}, {"len", length}, {"seq", decoded->seq},
              {"rx_total", rx_total});

    const auto masters = state->apply_monitoring(source, *decoded, services.wall_clock());
    if (!masters) {
      VLZ_DEBUG_PER_SOURCE(source, kTarget, "RX: MONITORING from unknown source IP — no mDNS discovery yet",
                           {"src", util::endpoint_text(sender)});
      continue;
    }
    // Awaited before the next read, so followers move in the order their masters' datagrams came.
    for (const auto& m : *masters) co_await state->propagate_link_gain(source, m.channel, m.pdb);
  }
}

}  // namespace vlz::poller
