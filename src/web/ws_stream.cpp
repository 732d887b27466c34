/*
 * Formats an endpoint as address:port and brackets IPv6 addresses, as in "[::1]:443".
 */
#include "web/ws_stream.hpp"

namespace vlz::web {

std::string endpoint_text(const asio::ip::tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  std::string text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return text + ":" + std::to_string(endpoint.port());
}

}  // namespace vlz::web
