#pragma once
// The selected network interface: its name and the IPv4 address cached when it was selected.
// Thread-safe: name and address change together under one lock, so no reader sees one
// interface's name with another's address.
#include <optional>
#include <shared_mutex>
#include <string>

#include "util/asio.hpp"

namespace vlz::state {

class ActiveInterface {
 public:
  // Stores both and returns the former name.
  std::optional<std::string> replace(std::string name, std::optional<asio::ip::address_v4> ip);
  std::optional<std::string> name() const;
  std::optional<asio::ip::address_v4> ip() const;

 private:
  mutable std::shared_mutex mutex_;
  std::optional<std::string> name_;
  std::optional<asio::ip::address_v4> ip_;
};

}  // namespace vlz::state
