#pragma once
// What the device state needs from the world around it. The program wires the real services;
// tests hand in fakes (a manual clock, a recording packet sink, a fixed interface list).
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/app_config.hpp"
#include "net/interface_record.hpp"
#include "protocol/control.hpp"
#include "util/asio.hpp"
#include "util/clock.hpp"

namespace vlz::state {

// Puts one CONTROL datagram on the wire. Thread-safe: calls are independent.
class ControlSender {
 public:
  virtual ~ControlSender() = default;
  // An empty error code on success.
  virtual asio::awaitable<std::error_code> send(asio::ip::udp::endpoint target, protocol::ControlPacket packet,
                                                asio::ip::address_v4 local_ip) = 0;
};

struct StateServices {
  // The asynchronous runtime: the trailing flushes of CONTROL and the CONTROL that MONITORING
  // causes run on it. A state that never sends CONTROL (in tests) may leave it and `control` empty.
  asio::any_io_executor runtime;
  std::function<std::vector<net::InterfaceRecord>()> list_interfaces;
  // Writes config.json with this text, made by config::config_text; true when the file holds it
  // (failures are logged by the saver). Blocking: the state runs it on `blocking`, one write at a
  // time, coalescing the changes that come meanwhile. A state without it saves nothing.
  std::function<bool(std::string_view text)> save_config;
  // Where the writes of config.json run: the runtime's pool for blocking work.
  asio::any_io_executor blocking;
  std::shared_ptr<ControlSender> control;
  std::shared_ptr<util::MonotonicClock> clock;
};

// The given runtime and its pool for blocking work, the host's interfaces, config.json in the
// user's data directory, real sockets, steady clock.
StateServices real_services(asio::any_io_executor runtime, asio::any_io_executor blocking);

}  // namespace vlz::state
