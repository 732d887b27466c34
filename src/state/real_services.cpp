/*
 * Builds the production StateServices: it passes the runtime and blocking executors in, lists
 * interfaces through the network layer, saves configuration through one ConfigSaver, sends CONTROL
 * packets with net::send_control_packet and reads a steady clock.
 */
#include "config/config_file.hpp"
#include "net/control_sender.hpp"
#include "net/list_interfaces.hpp"
#include "state/services.hpp"

namespace vlz::state {
namespace {

// Thread-safe: every packet gets its own socket.
class SocketControlSender final : public ControlSender {
 public:
  asio::awaitable<std::error_code> send(asio::ip::udp::endpoint target, protocol::ControlPacket packet,
                                        asio::ip::address_v4 local_ip) override {
    co_return co_await net::send_control_packet(target, packet, local_ip);
  }
};

}  // namespace

StateServices real_services(asio::any_io_executor runtime, asio::any_io_executor blocking) {
  return StateServices{
      .runtime = std::move(runtime),
      .list_interfaces = [] { return net::list_interfaces(); },
      .save_config = [saver = std::make_shared<config::ConfigSaver>()](std::string_view text) {
        return saver->save(text);
      },
      .blocking = std::move(blocking),
      .control = std::make_shared<SocketControlSender>(),
      .clock = std::make_shared<util::SteadyClock>(),
  };
}

}  // namespace vlz::state
