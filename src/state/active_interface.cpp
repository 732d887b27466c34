/*
 * Guards the interface name and cached address with one shared mutex: replace takes it exclusively
 * and swaps both, while each getter takes it shared and returns a copy.
 */
#include "state/active_interface.hpp"

#include <mutex>
#include <utility>

namespace vlz::state {

std::optional<std::string> ActiveInterface::replace(std::string name, std::optional<asio::ip::address_v4> ip) {
  std::unique_lock lock(mutex_);
  ip_ = ip;
  return std::exchange(name_, std::move(name));
}

std::optional<std::string> ActiveInterface::name() const {
  std::shared_lock lock(mutex_);
  return name_;
}

std::optional<asio::ip::address_v4> ActiveInterface::ip() const {
  std::shared_lock lock(mutex_);
  return ip_;
}

}  // namespace vlz::state
