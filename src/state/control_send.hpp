#pragma once
// The CONTROL send shared by every kind of packet (internal to the state's sources).
#include <string>

#include "log/log.hpp"
#include "net/control_target.hpp"
#include "state/app_state.hpp"
#include "state/control_kind.hpp"
#include "util/endpoint_text.hpp"

namespace vlz::state {

inline constexpr std::string_view kStateTarget = "vl_zaderivezu::state";

// `log_sent(target_text)` writes the kind's DEBUG event with its own fields.
template <class LogSent>
asio::awaitable<void> AppState::send_control(const ControlKind& kind, const std::string& address,
                                             protocol::ControlPacket packet, LogSent log_sent) {
  const auto local_ip = get_active_interface_ip();
  if (!local_ip) {
    VLZ_WARN(kStateTarget, kind.dropped, {"address", address});
    co_return;
  }
  auto target = net::parse_control_target(address);
  if (!target) {
    VLZ_WARN(kStateTarget, "TX: CONTROL invalid address", {"address", address}, {"error", target.error()});
    co_return;
  }
  const std::error_code error = co_await services_.control->send(*target, packet, *local_ip);
  const std::string target_text = util::endpoint_text(*target);
  if (error) {
    VLZ_WARN(kStateTarget, kind.failed, {"target", target_text}, {"error", error.message()});
  } else {
    log_sent(target_text);
  }
}

}  // namespace vlz::state
